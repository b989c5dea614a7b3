// The web views of a window whose start page hands over to a remote site: the landing page and
// the site never share a web view. What shows when is SiteViewFlow's decision (site_view_flow.hpp);
// this object makes and drops the views, runs the waits, and tells the flow what the views, the
// connection to the site and the network monitor report. When the landing page navigates to the
// site, the navigation goes to the site's view, so the site starts with a history of its own.
// A page shown that grows the client's own process past its bound has its engine process ended,
// and the window recovers as after a crash (yf/ui_memory_guard.hpp).
#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include <yf/site_view_flow.hpp>

#include "support/gobject_ptr.hpp"
#include "support/signal_connection.hpp"
#include "web/ui_memory_watch.hpp"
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
  // A view with the handlers this object gave it, which go with it.
  struct Held {
    ViewPtr view;
    SignalConnections handlers;
    WebKitWebView* get() const { return view.get(); }
  };
  struct Reach;

  Held add_view(bool on_top);
  void drop(Held& held);
  void show(WebKitWebView* view);
  void run(const SiteViewSteps& steps);
  void make_landing(const std::string& address);
  void prepare_site_view();
  void hide_landing();
  void record_success();
  void wait(guint milliseconds);
  void stop_waiting();
  void first_view_loads();
  void end_for_memory(const UiMemoryExcess& excess);

  static gboolean on_landing_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                    gpointer self);
  static void on_landing_loaded(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static void on_site_load(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static gboolean on_site_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                 gpointer self);
  static gboolean on_site_certificate_refused(WebKitWebView*, gchar* uri, GTlsCertificate*,
                                              GTlsCertificateFlags, gpointer self);
  bool site_failed(WebKitWebView* view, const char* address, SiteFailure why);
  static void on_site_reached(GObject* client, GAsyncResult* result, gpointer reach);
  static gboolean on_focus_moved(GtkWidget* overlay, GtkDirectionType direction, gpointer self);
  static void on_network_changed(GNetworkMonitor*, gboolean available, gpointer self);
  static gboolean on_main_loop_free(gpointer self);
  static gboolean on_wait_over(gpointer self);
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
  Held landing_;                    // the landing page's view: shown, or unseen beneath the site
  Held site_;                       // the site's view: prepared, loading, or shown
  SiteViewFlow flow_;
  SignalConnection network_handler_;
  GObjectPtr<GCancellable> reach_;  // the connection to the site at launch
  guint wait_source_ = 0;           // the launch's wait for the site
  std::string record_file_;         // where last_success_ms_ lasts from one launch to the next
  gint64 last_success_ms_ = 0;      // when the site last committed while no landing page saw it
  UiMemoryWatch memory_watch_;      // the bound of the page shown
};

}  // namespace yf::linux_layer
