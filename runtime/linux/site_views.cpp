#include "site_views.hpp"

#include <utility>

#include <yf/site_return.hpp>

#include "load_failure.hpp"

namespace yf::linux_layer {
namespace {

constexpr char kOnlineCheck[] = "dispatchEvent(new Event(\"online\"))";
// What the landing page stores when it gets through to the site (its key in ui/index.html), for
// a site that showed before the page's own check succeeded: the user may close the window first.
constexpr char kRecordSuccess[] =
    "try { localStorage.setItem(\"yfbbs.offline.lastOk\", String(Date.now())); } catch (e) {}";

// The address of the page a web view has committed, or null before its first commit.
const char* committed_address(WebKitWebView* view) {
  WebKitBackForwardListItem* item =
      webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(view));
  return item ? webkit_back_forward_list_item_get_uri(item) : nullptr;
}

// Destroys the view once the main loop is idle: it may be in the middle of emitting a signal.
void retire(GObjectPtr<WebKitWebView> view) {
  if (!view) return;
  gtk_widget_set_no_show_all(GTK_WIDGET(view.get()), TRUE);
  gtk_widget_hide(GTK_WIDGET(view.get()));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer widget) -> gboolean {
        gtk_widget_destroy(GTK_WIDGET(widget));
        return G_SOURCE_REMOVE;
      },
      view.release(), g_object_unref);
}

}  // namespace

SiteViews::SiteViews(const WebViewFactory& factory, std::string site_origin,
                     std::function<void(WebKitWebView*)> on_current)
    : factory_(factory),
      site_origin_(std::move(site_origin)),
      on_current_(std::move(on_current)),
      overlay_(GTK_OVERLAY(gtk_overlay_new())) {
  start_landing(factory_.start_address());
  if (!site_origin_.empty()) {
    network_signal_ = g_signal_connect(g_network_monitor_get_default(), "network-changed",
                                       G_CALLBACK(on_network_changed), this);
    // The site's name is resolved while the landing page starts, not when it hands over.
    if (GUri* uri = g_uri_parse(site_origin_.c_str(), G_URI_FLAGS_NONE, nullptr)) {
      webkit_web_context_prefetch_dns(factory_.context(), g_uri_get_host(uri));
      g_uri_unref(uri);
    }
    // A connection to the site first: its engine process starts only for a site that is there,
    // so an offline launch costs no more than the landing page.
    reach_ = adopt(g_cancellable_new());
    g_object_set_data(G_OBJECT(reach_.get()), "yf-site-views", this);
    auto client = adopt(g_socket_client_new());
    const guint16 port = site_origin_.starts_with("https:") ? 443 : 80;
    g_socket_client_connect_to_uri_async(client.get(), site_origin_.c_str(), port, reach_.get(),
                                         on_site_reached, g_object_ref(reach_.get()));
  }
}

SiteViews::~SiteViews() {
  if (reach_) g_cancellable_cancel(reach_.get());
  if (network_signal_)
    g_signal_handler_disconnect(g_network_monitor_get_default(), network_signal_);
  for (auto* view : {landing_.get(), site_.get()})
    if (view) g_signal_handlers_disconnect_by_data(view, this);
}

SiteViews::ViewPtr SiteViews::add_view(bool on_top) {
  WebKitWebView* view = factory_.create();
  g_object_ref_sink(view);
  gtk_widget_show(GTK_WIDGET(view));
  // The view below stays mapped, so the engine renders it although the landing page covers it.
  if (on_top)
    gtk_overlay_add_overlay(overlay_, GTK_WIDGET(view));
  else
    gtk_container_add(GTK_CONTAINER(overlay_), GTK_WIDGET(view));
  return ViewPtr(view);
}

void SiteViews::drop(ViewPtr& view) {
  if (!view) return;
  g_signal_handlers_disconnect_by_data(view.get(), this);
  retire(std::move(view));
}

void SiteViews::show(WebKitWebView* view) {
  shown_ = view;
  if (on_current_) on_current_(shown_);
}

void SiteViews::start_landing(const std::string& address) {
  ViewPtr fresh = add_view(/*on_top=*/true);
  if (!site_origin_.empty()) {
    g_signal_connect(fresh.get(), "decide-policy", G_CALLBACK(on_landing_policy), this);
    g_signal_connect(fresh.get(), "load-changed", G_CALLBACK(on_landing_loaded), this);
  }
  webkit_web_view_load_uri(fresh.get(), address.c_str());
  ViewPtr old = std::exchange(landing_, std::move(fresh));
  show(landing_.get());
  drop(old);
  drop(site_);
}

void SiteViews::prepare_site_view() {
  handed_over_ = false;
  site_ = add_view(/*on_top=*/false);
  g_signal_connect(site_.get(), "load-changed", G_CALLBACK(on_site_load), this);
  g_signal_connect(site_.get(), "load-failed", G_CALLBACK(on_site_failed), this);
}

void SiteViews::hand_over(const char* address) {
  // The site shows already (its load at launch committed first, and the success was recorded
  // then): it stays where the user is, and the unseen landing page goes.
  if (site_ && shown_ == site_.get()) {
    drop(landing_);
    return;
  }
  if (!site_) prepare_site_view();
  handed_over_ = true;
  const char* loading = webkit_web_view_get_uri(site_.get());
  // Already on its way: at launch, or by an earlier hand-over (a pending retry).
  if (webkit_web_view_is_loading(site_.get()) && loading && g_str_equal(loading, address)) return;
  webkit_web_view_load_uri(site_.get(), address);
}

void SiteViews::reveal_site() {
  if (shown_ == site_.get()) return;
  show(site_.get());
  if (handed_over_) {
    drop(landing_);
  } else {
    // The site answered before the landing page's own check did: the page records the success
    // now, goes on unseen and goes away when it hands over.
    webkit_web_view_evaluate_javascript(landing_.get(), kRecordSuccess, -1, nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    gtk_widget_set_no_show_all(GTK_WIDGET(landing_.get()), TRUE);  // showing the window again
    gtk_widget_hide(GTK_WIDGET(landing_.get()));
  }
}

void SiteViews::come_back(const char* failed_address) {
  ++failures_;
  start_landing(landing_address_for_lost_site(factory_.start_address(), failed_address, failures_));
}

gboolean SiteViews::on_landing_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer self) {
  auto* views = static_cast<SiteViews*>(self);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* address = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (!address || !is_on_origin(address, views->site_origin_)) return FALSE;
  webkit_policy_decision_ignore(decision);
  views->hand_over(address);
  return TRUE;
}

void SiteViews::on_site_reached(GObject* client, GAsyncResult* result, gpointer reach) {
  auto cancellable = adopt(G_CANCELLABLE(reach));
  GError* error = nullptr;
  auto connection =
      adopt(g_socket_client_connect_to_uri_finish(G_SOCKET_CLIENT(client), result, &error));
  // Not reached: the landing page finds out for itself and tells the user.
  if (error) g_error_free(error);
  if (!connection || g_cancellable_is_cancelled(cancellable.get())) return;
  auto* views =
      static_cast<SiteViews*>(g_object_get_data(G_OBJECT(cancellable.get()), "yf-site-views"));
  if (views->site_ || views->failures_ > 0) return;  // the landing page was quicker
  views->prepare_site_view();
  webkit_web_view_load_uri(views->site_.get(), (views->site_origin_ + "/").c_str());
}

void SiteViews::on_landing_loaded(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* views = static_cast<SiteViews*>(self);
  // Ready before the landing page's probe answers, without competing with its first paint.
  if (event == WEBKIT_LOAD_FINISHED && !views->site_) views->prepare_site_view();
}

void SiteViews::on_site_load(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* views = static_cast<SiteViews*>(self);
  if (event != WEBKIT_LOAD_COMMITTED) return;
  views->failures_ = 0;
  views->reveal_site();
}

gboolean SiteViews::on_site_failed(WebKitWebView* view, WebKitLoadEvent, gchar* address,
                                   GError* error, gpointer self) {
  auto* views = static_cast<SiteViews*>(self);
  if (!is_network_failure(error)) return FALSE;
  if (views->shown_ != views->site_.get() && !views->handed_over_) {
    // The load at launch: the landing page finds out for itself and tells the user.
    views->drop(views->site_);
    return TRUE;
  }
  const char* committed = committed_address(view);
  const bool on_site = committed && is_on_origin(committed, views->site_origin_);
  if (!on_site && !is_on_origin(address, views->site_origin_)) return FALSE;
  views->come_back(address);
  return TRUE;  // no error page
}

void SiteViews::on_network_changed(GNetworkMonitor*, gboolean available, gpointer self) {
  auto* views = static_cast<SiteViews*>(self);
  if (!available || !views->landing_ || views->shown_ != views->landing_.get()) return;
  webkit_web_view_evaluate_javascript(views->landing_.get(), kOnlineCheck, -1, nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

}  // namespace yf::linux_layer
