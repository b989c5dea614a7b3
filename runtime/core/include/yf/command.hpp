// Native commands that pages call by name. A facility or a built-in group registers its handlers
// in the registry; the bridge of the platform layer hands every call to the dispatcher, which
// decides it against the permission set before any handler runs.
#pragma once

#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include <yf/result.hpp>

namespace yf {

class App;
class Platform;

using Json = nlohmann::json;

// Who calls. Known from the channel that carried the call, never from the message itself.
struct Caller {
  std::string window_label;  // label of the window (and web view) the page is shown in
  bool local_page = false;   // the calling document and its top-level document are local
};

// Answers one call exactly once. Handlers may keep it and answer later on the event-loop thread
// (a dialog answers when the user closes it); the bridge drops an answer whose page has gone.
using Reply = std::function<void(Result<Json>)>;

// What a handler sees besides its arguments.
struct CommandContext {
  App& app;
  Platform& platform;
  const Caller& caller;
  // The facility-wide scope that the permission set gives the command's facility, e.g. the
  // opener's link scope ("mailto:*", "https://*", ...). Empty for every other facility.
  std::span<const std::string_view> allowed_scope;
};

using CommandHandler = std::function<void(CommandContext& context, const Json& args, Reply reply)>;

class CommandRegistry {
 public:
  // Names are "<group>|<command>", e.g. "app|version" or "dialog|message". A name can be
  // registered once.
  Result<void> add(std::string name, CommandHandler handler);
  const CommandHandler* find(std::string_view name) const;

 private:
  std::map<std::string, CommandHandler, std::less<>> handlers_;
};

}  // namespace yf
