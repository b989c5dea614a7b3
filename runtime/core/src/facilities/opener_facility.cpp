// The opener facility: URLs of the link scope go to the system's default handler, files are
// revealed in the file manager, and (with link interception) new-window link clicks of local
// pages are handed to the system.
#include <filesystem>

#include <yf/facility.hpp>
#include <yf/page_scripts.hpp>
#include <yf/permissions.hpp>
#include <yf/platform.hpp>

#include "json_args.hpp"

namespace yf {
namespace {

// Null means the error reply has gone out, so the callers below have nothing left to do.
OpenerService* opener(CommandContext& context, Reply& reply) {
  OpenerService* service = context.platform.opener();
  if (!service) reply(Error{"opening URLs is not supported on this platform"});
  return service;
}

void open_url(CommandContext& context, const Json& args, Reply reply) {
  auto url = facilities::required_string(args, "url");
  if (!url) return reply(url.error());
  // Permission to call the command is not enough: the URL itself has to match the scope that came
  // with the call. The test precedes any use of the service, so a refused URL never reaches the
  // system.
  if (!scope_allows(context.allowed_scope, *url))
    return reply(Error{"Not allowed to open url " + *url});
  if (OpenerService* service = opener(context, reply)) {
    auto opened = service->open_url(*url);
    // The service answers at once, so the reply is sent before the handler returns: null on
    // success, or else the service's own error.
    reply(opened ? Result<Json>(Json(nullptr)) : Result<Json>(opened.error()));
  }
}

void reveal_item(CommandContext& context, const Json& args, Reply reply) {
  auto path = facilities::required_string(args, "path");
  if (!path) return reply(path.error());
  // A relative path would depend on the current directory of the process, which a page does not
  // know.
  if (!std::filesystem::path(*path).is_absolute())
    return reply(Error{"argument 'path' must be an absolute path"});
  if (OpenerService* service = opener(context, reply)) {
    auto revealed = service->reveal(*path);
    reply(revealed ? Result<Json>(Json(nullptr)) : Result<Json>(revealed.error()));
  }
}

class OpenerFacility final : public Facility {
 public:
  explicit OpenerFacility(bool intercept_links) : intercept_links_(intercept_links) {}
  std::string_view id() const override { return "opener"; }

  Result<void> register_with(FacilityRegistration& registration) override {
    // The switch affects only the page script. Both commands are registered either way, so pages
    // can still open URLs themselves with interception off.
    if (intercept_links_) registration.page_scripts.push_back(scripts::kOpener);
    if (auto added = registration.commands.add("opener|open_url", open_url); !added) return added;
    return registration.commands.add("opener|reveal_item_in_dir", reveal_item);
  }

  Result<FacilityStart> init(App&, Platform&) override { return FacilityStart::proceed; }

 private:
  bool intercept_links_;
};

}  // namespace

std::unique_ptr<Facility> opener_facility(bool intercept_links) {
  return std::make_unique<OpenerFacility>(intercept_links);
}

}  // namespace yf
