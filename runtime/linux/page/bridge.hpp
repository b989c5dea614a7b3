// The channel between a web view's local pages and the native commands.
//
// Trust comes from the channel alone. The one message handler, "yfRelay", exists only in the
// script world "yf-bridge", whose one script (the relay) is injected only into frames on the local
// origin and starts only when the top-level document is local too: a message on it comes from a
// local page. Other pages have no handler at all; their page script refuses their calls itself.
// Answers travel only through the engine's reply object of the message that asked, so they cannot
// reach a later page. Neither the message's contents nor the web view's current URI decide
// anything.
//
// Each document that talks to the relay gets a scope: its number in the process's document
// registry, its queued events and its unanswered calls. The scope closes exactly once, when the
// document goes (another top-level page commits, its frame goes, the view is destroyed or its
// engine process ends), and everything native that the document held is released with it.
#pragma once

#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <span>
#include <string>

#include <yf/command_dispatcher.hpp>
#include <yf/document_registry.hpp>

#include "support/gobject_ptr.hpp"
#include "support/signal_connection.hpp"

namespace yf::linux_layer {

// Installs into `manager` only the page script that refuses every call of a page (in the words of
// the bridge of the site's views, whose command names come from `dispatcher`), for a web view that
// never shows a local page: it gets no relay and no message handler at all.
void install_refusing_page_script(WebKitUserContentManager* manager,
                                  const CommandDispatcher* dispatcher);

class PageBridge {
 public:
  // Installs the scripts and the handler into `manager`, which must belong to `view` before any
  // page loads. The bridge must not outlive `view`; the dispatcher and `documents` must outlive
  // it.
  PageBridge(WebKitWebView* view, WebKitUserContentManager* manager, std::string window_label,
             const CommandDispatcher* dispatcher, std::span<const std::string_view> page_scripts,
             DocumentRegistry& documents);
  ~PageBridge();
  PageBridge(const PageBridge&) = delete;
  PageBridge& operator=(const PageBridge&) = delete;

 private:
  struct HeldReply;
  class Scope;

  static gboolean on_relay_message(WebKitUserContentManager*, JSCValue* message,
                                   WebKitScriptMessageReply* reply, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_view_gone(GtkWidget*, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                        gpointer self);
  void close_documents();
  void handle_relay(std::string_view message, std::shared_ptr<HeldReply> reply);
  std::shared_ptr<Scope> scope_of(std::string_view relay_document);

  // Our own reference: the web view may let go of its manager before it frees this bridge.
  GObjectPtr<WebKitUserContentManager> manager_;
  std::string label_;
  const CommandDispatcher* dispatcher_;
  DocumentRegistry& documents_;
  // The open documents of the view, by the relay's own random document id.
  std::map<std::string, std::shared_ptr<Scope>, std::less<>> scopes_;
  SignalConnections handlers_;  // of the manager and the view
};

}  // namespace yf::linux_layer
