// The slim bar at the top of the main window that says which site is on screen while the window
// shows a page that is not on the community's origin (a sign-in provider during a redirect
// sign-in, another site a link led to): that page's origin, whether its connection is secure, and
// a button back to the community. Hidden on the site and on the client's own pages.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include <yf/site_scope.hpp>

#include "support/gobject_ptr.hpp"
#include "support/signal_connection.hpp"

namespace yf::linux_layer {

class OriginBar {
 public:
  // With an empty `site_origin` the bar never shows.
  explicit OriginBar(std::string site_origin);
  ~OriginBar();
  OriginBar(const OriginBar&) = delete;
  OriginBar& operator=(const OriginBar&) = delete;

  // The bar, hidden and empty until first needed, to be packed into the window.
  GtkWidget* widget() const { return bar_.get(); }
  // The window shows `view` now (null: none yet); the bar follows its pages.
  void follow(WebKitWebView* view);

 private:
  void build();
  void update();
  void unfollow();

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_back(GtkButton*, gpointer self);

  SiteScope scope_;
  GObjectPtr<GtkWidget> bar_;
  GtkWidget* security_ = nullptr;  // owned by bar_, like the rest of its children; null until built
  GtkWidget* origin_ = nullptr;
  GtkWidget* back_ = nullptr;
  WebKitWebView* view_ = nullptr;  // the shown view, followed while it lives
  SignalConnection view_loads_;
  SignalConnection back_clicks_;
};

}  // namespace yf::linux_layer
