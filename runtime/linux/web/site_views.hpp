// The web views of a window whose start page hands over to a remote site.
//
// The start page (the landing page) and the site never share a web view. At launch the window
// first tries a connection to the site and makes no view at all for a short while: when the
// connection succeeds, a view loads the site's root, and when its page commits in time the window
// shows the site and no landing view, with its second engine process, is ever made. When the
// connection fails, when it hangs past a short bound, or when the site's page does not commit
// within a longer one, the landing page appears at once, on top of the site's view, which goes on
// loading beneath it; the site shows as soon as its page commits, and the landing page, whose
// check has not always answered by then, goes on unseen until it hands over. When the landing
// page navigates to the site, the navigation goes to the site's view instead, and the landing
// view, with the engine process that rendered it, goes away once the site's page has committed:
// the site starts with a history of its own, one entry long. When the site cannot be reached after
// the hand-over, a fresh landing view takes the site view's place and carries the address that
// failed (see site_return.hpp); when the system reports that the network is back while the landing
// page shows, the page checks at once. When the engine process of the view shown ends (crash,
// kill, out of memory), a fresh landing view carries the address the user was on and goes back
// there by itself, unless the ends repeat, in which case it stays and says so.
#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include <yf/site_recovery.hpp>

#include "support/gobject_ptr.hpp"
#include "support/signal_connection.hpp"
#include "web/web_view.hpp"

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
  // Runs `ready` once the first view has been asked for its page (at once if it has been): a
  // window shown only then lays the view out before its first paint, as a browser window does.
  void when_first_view_loads(std::function<void()> ready);

 private:
  using ViewPtr = GObjectPtr<WebKitWebView>;

  ViewPtr add_view(bool on_top);
  void drop(ViewPtr& view);
  void show(WebKitWebView* view);
  void start_landing(const std::string& address);
  void hand_over(const char* address);
  void reveal_site();
  void prepare_site_view();
  void load_site_root();
  void show_landing_now();
  void record_success();
  void restart_after_engine_end(WebKitWebView* ended, const char* why);
  void wait_for_landing(guint milliseconds);
  void stop_waiting();
  void first_view_loads();

  static gboolean on_landing_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                    gpointer self);
  static void on_landing_loaded(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static void on_site_load(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static gboolean on_site_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                 gpointer self);
  static void on_site_reached(GObject* client, GAsyncResult* result, gpointer reach);
  static gboolean on_focus_moved(GtkWidget* overlay, GtkDirectionType direction, gpointer self);
  static void on_network_changed(GNetworkMonitor*, gboolean available, gpointer self);
  static gboolean on_main_loop_free(gpointer self);
  static gboolean on_landing_wait_over(gpointer self);
  static void on_engine_ended(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                              gpointer self);

  const WebViewFactory& factory_;
  std::string site_origin_;
  std::function<void(WebKitWebView*)> on_current_;
  // Runs once the first view is asked for its page (the window shows itself then).
  std::function<void()> on_first_view_;
  GtkOverlay* overlay_;             // owned by its parent once added
  SignalConnection focus_handler_;  // keeps Tab on the view shown
  WebKitWebView* shown_ = nullptr;  // the view the window shows: landing_, site_ or none yet
  ViewPtr landing_;                 // the landing page's view while the landing page is shown
  ViewPtr site_;                    // the site's view: prepared, loading, or shown
  bool handed_over_ = false;        // the landing page has asked for the site in site_
  gulong network_signal_ = 0;
  GObjectPtr<GCancellable> reach_;  // the connection to the site at launch
  guint landing_wait_ = 0;          // the bound on the wait for the site at launch, or its start
  std::string record_file_;         // where last_success_ms_ lasts from one launch to the next
  gint64 last_success_ms_ = 0;      // when the site last committed while no landing page saw it
  SiteRecovery recovery_;  // failures in a row, engine ends, and where the landing page returns
};

}  // namespace yf::linux_layer
