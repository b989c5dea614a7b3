// The keys and mouse buttons with which a browser's user gets around, on every page the window
// shows: Alt+Left / Alt+Right and the mouse's back and forward buttons go through the history,
// F5 and Ctrl+R reload (Ctrl+F5 and Ctrl+Shift+R past the cache), Ctrl+F opens the find bar and
// Ctrl+P the print dialog. These keys act only when the page has not handled them itself, except
// Alt+Left and Alt+Right, which the engine reports handled on every page and which therefore come
// first. Pages cannot reach any of this.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "support/signal_connection.hpp"
#include "window/find_bar.hpp"

namespace yf::linux_layer {

enum class BrowserAction { back, forward, reload, reload_past_cache, find, print };

class BrowserKeys {
 public:
  // `current` gives the web view that the window shows. On `landing_address` (empty when the
  // window has no landing page) a reload asks the landing page to check the site at once
  // instead, as the page itself does when the network comes back.
  BrowserKeys(GtkWindow* window, FindBar& find_bar, std::function<WebKitWebView*()> current,
              std::string landing_address);
  ~BrowserKeys();
  BrowserKeys(const BrowserKeys&) = delete;
  BrowserKeys& operator=(const BrowserKeys&) = delete;

 private:
  static gboolean on_key_first(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer self);
  // Does what a key asks for to the page shown; false without a page.
  bool act(BrowserAction action) const;
  void reload(WebKitWebView* view, bool bypass_cache) const;

  GtkWindow* window_;
  FindBar& find_bar_;
  std::function<WebKitWebView*()> current_;
  std::string landing_address_;
  SignalConnection before_handler_;
  SignalConnection handler_;
};

// The mouse's back and forward buttons on a web view go through its history.
void install_history_buttons(WebKitWebView* view);

}  // namespace yf::linux_layer
