// The Windows layer's bridge, as the adapter builds it, on standard input and output, so that the
// page scripts the adapter injects can run against it in Chromium. One request a line:
//   scripts                 the injected scripts, in order, as a JSON array of strings
//   commit URL              a new top-level document at URL has committed
//   message SOURCE JSON     a web message whose source the engine names SOURCE
//   event NAME JSON         a native event for the current document
//   release JSON            answers the oldest held `app|later` call with JSON
// The bridge's posts come out as `post JSON` lines; every request ends with a line `ok`.
#include <deque>
#include <iostream>
#include <string>
#include <string_view>

#include <yf/command_dispatcher.hpp>
#include <yf/document_registry.hpp>

#include "fake_platform.hpp"
#include "page/bridge.hpp"
#include "page/injected_scripts.hpp"

namespace yf {
namespace scripts {
extern const std::string_view kDialog;
extern const std::string_view kNotification;
extern const std::string_view kOpener;
}  // namespace scripts
namespace windows_layer::scripts {
extern const std::string_view kWebMessageCall;
}  // namespace windows_layer::scripts
namespace {

constexpr char kOrigin[] = "http://yfapp.localhost";
constexpr std::array kAppCommands{CommandPermission{"version", true},
                                  CommandPermission{"later", true}};
constexpr std::array kGroups{PermissionGroup{"app", kAppCommands}};
constexpr std::array<std::string_view, 1> kMainOnly{"main"};
constexpr PermissionSet kPermissions{kGroups, kMainOnly};

int serve() {
  testing::FakePlatform platform;
  CommandRegistry registry;
  std::deque<Reply> held;
  if (!registry.add("app|version",
                    [](CommandContext&, const Json&, Reply reply) { reply(Json("0.1.1")); }))
    return 1;
  if (!registry.add("app|later", [&held](CommandContext&, const Json&, Reply reply) {
        held.push_back(std::move(reply));
      }))
    return 1;
  testing::NoApp app;
  CommandDispatcher dispatcher{kPermissions, registry, app, platform};
  DocumentRegistry documents;
  windows_layer::WebMessageBridge bridge{
      "main", kOrigin, &dispatcher, documents,
      [](const std::string& json) { std::cout << "post " << json << "\n"; }};

  for (std::string line; std::getline(std::cin, line);) {
    const auto space = line.find(' ');
    const std::string verb = line.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    const auto second = rest.find(' ');
    const std::string first = rest.substr(0, second);
    const std::string tail = second == std::string::npos ? "" : rest.substr(second + 1);
    if (verb == "scripts") {
      const std::array kFacilityScripts{scripts::kDialog, scripts::kNotification, scripts::kOpener};
      std::cout << Json(windows_layer::injected_scripts(windows_layer::scripts::kWebMessageCall,
                                                        kFacilityScripts, kOrigin))
                       .dump()
                << "\n";
    } else if (verb == "commit") {
      bridge.document_replaced(rest);
    } else if (verb == "message") {
      bridge.receive(first, tail);
    } else if (verb == "event") {
      documents.deliver(bridge.document(), first,
                        Json::parse(tail, nullptr, /*allow_exceptions=*/false));
    } else if (verb == "release" && !held.empty()) {
      Reply reply = std::move(held.front());
      held.pop_front();
      reply(Json::parse(rest, nullptr, /*allow_exceptions=*/false));
    } else {
      std::cout << "error unknown request " << verb << "\n";
    }
    std::cout << "ok" << std::endl;
  }
  return 0;
}

}  // namespace
}  // namespace yf

int main() {
  return yf::serve();
}
