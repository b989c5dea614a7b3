// The web views of a window whose start page hands over to a remote site.
//
// The start page (the landing page) and the site never share a web view. The landing view lies
// on top of the site's view. At launch, as soon as a connection to the site succeeds, the site's
// view starts loading the site's root, beside the landing page, so that its engine process starts
// together with the landing page's;
// the site shows as soon as its page commits, and the landing page, whose check has not always
// answered by then, goes on unseen until it hands over. A failure of that load shows nothing: the
// landing page finds out for itself. When the landing page navigates to the site, the navigation
// goes to the site's view instead, and the landing view, with the engine process that rendered
// it, goes away once the site's page has committed: the site starts with a history of its own,
// one entry long, and no memory of the landing page stays behind. When the site cannot be reached
// after the hand-over, a fresh landing view takes the site view's place and carries the address
// that failed (see site_return.hpp); when the system reports that the network is back while the
// landing page shows, the page checks at once.
#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "gobject_ptr.hpp"
#include "web_view.hpp"

namespace yf::linux_layer {

class SiteViews {
 public:
  // `on_current` runs whenever another web view becomes the one the window shows. With an empty
  // `site_origin` the window keeps its one web view on the start page.
  SiteViews(const WebViewFactory& factory, std::string site_origin,
            std::function<void(WebKitWebView*)> on_current);
  ~SiteViews();
  SiteViews(const SiteViews&) = delete;
  SiteViews& operator=(const SiteViews&) = delete;

  // The container of the views, a floating GTK widget ready to be added to the window.
  GtkWidget* widget() const { return GTK_WIDGET(overlay_); }
  WebKitWebView* current() const { return shown_; }

 private:
  using ViewPtr = GObjectPtr<WebKitWebView>;

  ViewPtr add_view(bool on_top);
  void drop(ViewPtr& view);
  void show(WebKitWebView* view);
  void start_landing(const std::string& address);
  void hand_over(const char* address);
  void reveal_site();
  void come_back(const char* failed_address);
  void prepare_site_view();

  static gboolean on_landing_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                    gpointer self);
  static void on_landing_loaded(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static void on_site_load(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static gboolean on_site_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                 gpointer self);
  static void on_site_reached(GObject* client, GAsyncResult* result, gpointer reach);
  static void on_network_changed(GNetworkMonitor*, gboolean available, gpointer self);

  const WebViewFactory& factory_;
  std::string site_origin_;
  std::function<void(WebKitWebView*)> on_current_;
  GtkOverlay* overlay_;             // owned by its parent once added
  WebKitWebView* shown_ = nullptr;  // the view the window shows: landing_ or site_
  ViewPtr landing_;                 // the landing page's view while the landing page is shown
  ViewPtr site_;                    // the site's view: prepared, loading, or shown
  bool handed_over_ = false;        // the landing page has asked for the site in site_
  unsigned failures_ = 0;  // site loads failed for network reasons since the site last committed
  gulong network_signal_ = 0;
  GObjectPtr<GCancellable> reach_;  // the connection to the site at launch
};

}  // namespace yf::linux_layer
