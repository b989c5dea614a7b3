// The channel between a web view's pages and the native commands.
//
// Trust comes from the channel alone. The trusted handler "yfRelay" exists only in the script
// world "yf-bridge", whose one script (the relay) is injected only into frames on the local origin
// and starts only when the top-level document is local too: a message on it comes from a local
// page. The page world gets the handler "yfPage", which never runs a command and answers every
// call with its refusal. Answers travel only through the engine's reply object of the message
// that asked, so they cannot reach a later page. Neither the message's contents nor the web
// view's current URI decide anything.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include <yf/command.hpp>
#include <yf/command_dispatcher.hpp>
#include <yf/platform.hpp>

#include "gobject_ptr.hpp"

namespace yf::linux_layer {

class PageBridge;

// Routes native events to the bridge of the window they are addressed to.
class PageBridges final : public PageEvents {
 public:
  void deliver(std::string_view window_label, std::uint64_t page_load, std::string_view event,
               const Json& payload) override;
  void add(std::string_view label, PageBridge* bridge);
  void remove(PageBridge* bridge);

 private:
  std::map<std::string, PageBridge*, std::less<>> bridges_;
};

class PageBridge {
 public:
  // Installs the scripts and handlers into `manager`, which must belong to `view` before any page
  // loads. The bridge must not outlive `view`; the dispatcher and `bridges` must outlive it.
  PageBridge(WebKitWebView* view, WebKitUserContentManager* manager, std::string window_label,
             const CommandDispatcher* dispatcher, std::span<const std::string_view> page_scripts,
             PageBridges& bridges);
  ~PageBridge();
  PageBridge(const PageBridge&) = delete;
  PageBridge& operator=(const PageBridge&) = delete;

  void deliver(std::uint64_t page_load, std::string_view event, const Json& payload);

 private:
  struct HeldReply;
  struct PageLoad {
    std::uint64_t id = 0;
    std::shared_ptr<HeldReply> waiting_for_events;  // the relay's open request for events
    std::deque<Json> queued_events;
  };

  static gboolean on_trusted_message(WebKitUserContentManager*, JSCValue* message,
                                     WebKitScriptMessageReply* reply, gpointer self);
  static gboolean on_untrusted_message(WebKitUserContentManager*, JSCValue* message,
                                       WebKitScriptMessageReply* reply, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_view_destroyed(GtkWidget*, gpointer self);
  // Every document of the web view has gone: what each held is released.
  void forget_documents();
  void handle_relay(std::string_view message, std::shared_ptr<HeldReply> reply);
  PageLoad* page_load_of(std::string_view document);
  void flush_events(PageLoad& page);

  // Our own reference: the web view may let go of its manager before it frees this bridge.
  GObjectPtr<WebKitUserContentManager> manager_;
  std::string label_;
  const CommandDispatcher* dispatcher_;
  PageBridges& bridges_;
  std::uint64_t last_page_load_ = 0;
  // Documents of the current top-level document that have a relay (itself and local frames), by
  // the relay's own random document id.
  std::map<std::string, PageLoad, std::less<>> page_loads_;
  gulong trusted_signal_ = 0;
  gulong untrusted_signal_ = 0;
};

}  // namespace yf::linux_layer
