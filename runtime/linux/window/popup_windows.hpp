// The popup windows of a main window: real top-level windows that a page opens by script from a
// user's click or key press (a sign-in, payment or share flow), transient for the main window,
// centred over it and sized by the features the page asked for. Each shows the host of its page
// and the page's title. One closes when its page closes it or the user does, and they all close
// with the main window.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "web/web_view.hpp"

namespace yf::linux_layer {

class PopupWindows final : public PopupHost {
 public:
  // `main_window` and `factory` must outlive this object; the factory's views ask it for popups
  // from now on until it goes.
  PopupWindows(GtkWindow* main_window, WebViewFactory& factory);
  ~PopupWindows();
  PopupWindows(const PopupWindows&) = delete;
  PopupWindows& operator=(const PopupWindows&) = delete;

  WebKitWebView* open_popup(WebKitWebView* opener, WebKitNavigationAction* action) override;

 private:
  class Popup;
  void forget(const Popup* popup);

  GtkWindow* main_window_;
  WebViewFactory& factory_;
  std::vector<std::unique_ptr<Popup>> popups_;
};

}  // namespace yf::linux_layer
