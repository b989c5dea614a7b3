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

// One document (a page load in one frame of one web view). The process's document registry
// numbers documents upwards and never reuses a number, so a number can reach no later document.
using DocumentId = std::uint64_t;

// Who calls. Known from the channel that carried the call, never from the message itself.
struct Caller {
  // Label of the window the page is shown in: it decides the permissions, and "emit_to" targets
  // it; it never identifies a document.
  std::string window_label;
  bool local_page = false;  // the calling document and its top-level document are local
  DocumentId document = 0;  // the document that called
};

// Native-to-page events. Delivers `payload` under `event` to `document`; when that document is
// gone (navigated away, frame removed, view destroyed, engine process ended) nothing is delivered
// and nothing is reported. Call on the event-loop thread.
class PageEvents {
 public:
  virtual ~PageEvents() = default;
  virtual void deliver(DocumentId document, std::string_view event, const Json& payload) = 0;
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

// Told that a document has gone for good, so that what it held can be released.
using PageGoneHandler = std::function<void(DocumentId document)>;

class CommandRegistry {
 public:
  // Names are "<group>|<command>", e.g. "app|version" or "dialog|message". A name can be
  // registered once.
  Result<void> add(std::string name, CommandHandler handler);
  const CommandHandler* find(std::string_view name) const;
  // Every registered name, in order.
  std::vector<std::string_view> names() const;

  void on_page_gone(PageGoneHandler handler);
  // The document registry calls this once for each document that has gone.
  void page_gone(DocumentId document) const;

 private:
  std::map<std::string, CommandHandler, std::less<>> handlers_;
  std::vector<PageGoneHandler> page_gone_handlers_;
};

}  // namespace yf
