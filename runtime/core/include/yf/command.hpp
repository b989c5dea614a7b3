// Native commands that pages call by name. A facility or a built-in group registers its handlers
// in the registry; the bridge of the platform layer hands every call to the dispatcher, which
// decides it against the permission set before any handler runs.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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
  // The document that called: a number that the bridge gives each page load of a web view and
  // never reuses, so that native events can address one document and no later one.
  std::uint64_t page_load = 0;
};

// Native-to-page events. Delivers `payload` under `event` to the document `page_load` of the
// window `window_label`; when that document is gone (navigated away, window closed) nothing is
// delivered and nothing is reported. Call on the event-loop thread.
class PageEvents {
 public:
  virtual ~PageEvents() = default;
  virtual void deliver(std::string_view window_label, std::uint64_t page_load,
                       std::string_view event, const Json& payload) = 0;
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
  // Where native events to pages go; null where the platform has no bridge (unit tests).
  PageEvents* page_events = nullptr;
};

using CommandHandler = std::function<void(CommandContext& context, const Json& args, Reply reply)>;

// Told that the document `page_load` of the window `window_label` has gone for good (navigated
// away, or its web view destroyed), so that what it held can be released.
using PageGoneHandler = std::function<void(std::string_view window_label, std::uint64_t page_load)>;

class CommandRegistry {
 public:
  // Names are "<group>|<command>", e.g. "app|version" or "dialog|message". A name can be
  // registered once.
  Result<void> add(std::string name, CommandHandler handler);
  const CommandHandler* find(std::string_view name) const;

  void on_page_gone(PageGoneHandler handler);
  // The bridge calls this once for each document that had called and has gone.
  void page_gone(std::string_view window_label, std::uint64_t page_load) const;

 private:
  std::map<std::string, CommandHandler, std::less<>> handlers_;
  std::vector<PageGoneHandler> page_gone_handlers_;
};

}  // namespace yf
