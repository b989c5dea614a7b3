#include "web/site_views.hpp"

#include <utility>

#include <yf/site_recovery.hpp>
#include <yf/site_return.hpp>
#include <yf/url.hpp>

#include "web/load_failure.hpp"
#include "web/view.hpp"

namespace yf::linux_layer {
namespace {

constexpr char kOnlineCheck[] = "dispatchEvent(new Event(\"online\"))";
// How long the window waits at launch, with no view, for a connection to the site: a hanging
// connection (a network that drops packets) delays the landing page by no more than this.
constexpr guint kConnectionWaitMs = 60;
// How long it then waits for the site's page to commit once the connection has succeeded, with
// the window still empty. On two cores of the reference machine a loopback site's page commits 0.23
// to 0.27 s after the connection, 0.29 to 0.32 s when the site answers 150 ms after accepting it
// and 0.55 to 0.59 s after 400 ms; a landing page, once made, needs about 0.5 s to paint, so one
// made for a site that commits before then is never seen and only costs its engine process. Within
// the bound a site that answers within half a second shows with no landing page, and one that
// accepts the connection but does not answer leaves the window empty for about 1.4 s at most.
constexpr guint kSiteCommitWaitMs = 800;
// What the landing page stores when it gets through to the site (its key in ui/index.html), for
// a site that showed before the page's own check succeeded: the user may close the window first.
constexpr char kRecordSuccess[] =
    "try { localStorage.setItem(\"yfbbs.offline.lastOk\", String(Date.now())); } catch (e) {}";

// The same record, for a site that showed with no landing page: written before the landing page's
// own script reads it, and only when it is newer than what the page has.
std::string success_record_script(gint64 when_ms) {
  const std::string when = std::to_string(when_ms);
  return "try { if (Number(localStorage.getItem(\"yfbbs.offline.lastOk\") || 0) < " + when +
         ") localStorage.setItem(\"yfbbs.offline.lastOk\", \"" + when + "\"); } catch (e) {}";
}

// Where the window keeps the time of a success that no landing page saw, for the next landing
// page, of this launch or a later one: beside the engine's own data of the profile.
std::string success_record_file(WebKitWebContext* context) {
  const char* data = webkit_website_data_manager_get_base_data_directory(
      webkit_web_context_get_website_data_manager(context));
  if (!data) return {};
  return std::string(data) + "/site-last-reached";
}

// The time in the record, or 0 when there is none or it is not a plain number.
gint64 read_success_record(const std::string& file) {
  gchar* text = nullptr;
  gsize size = 0;
  if (file.empty() || !g_file_get_contents(file.c_str(), &text, &size, nullptr)) return 0;
  gint64 when = 0;
  guint64 value = 0;
  if (size <= 20 && g_ascii_string_to_unsigned(text, 10, 1, G_MAXINT64, &value, nullptr))
    when = static_cast<gint64>(value);
  g_free(text);
  return when;
}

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
      overlay_(GTK_OVERLAY(gtk_overlay_new())),
      recovery_(factory_.start_address(), site_origin_) {
  focus_handler_ = SignalConnection(overlay_, "focus", G_CALLBACK(on_focus_moved), this);
  if (site_origin_.empty()) {
    start_landing(factory_.start_address());
  } else {
    record_file_ = success_record_file(factory_.context());
    last_success_ms_ = read_success_record(record_file_);
    network_signal_ = g_signal_connect(g_network_monitor_get_default(), "network-changed",
                                       G_CALLBACK(on_network_changed), this);
    // The site's name is resolved while the landing page starts, not when it hands over.
    if (GUri* uri = g_uri_parse(site_origin_.c_str(), G_URI_FLAGS_NONE, nullptr)) {
      webkit_web_context_prefetch_dns(factory_.context(), g_uri_get_host(uri));
      g_uri_unref(uri);
    }
    // A connection to the site first: the site's engine process starts only for a site that is
    // there, and the landing page's only for a site that is not.
    // The bound counts from the moment the main loop is free: until then neither the connection's
    // answer nor a landing view could be handled.
    landing_wait_ = g_idle_add(on_main_loop_free, this);
    reach_ = adopt(g_cancellable_new());
    g_object_set_data(G_OBJECT(reach_.get()), "yf-site-views", this);
    auto client = adopt(g_socket_client_new());
    const guint16 port = site_origin_.starts_with("https:") ? 443 : 80;
    g_socket_client_connect_to_uri_async(client.get(), site_origin_.c_str(), port, reach_.get(),
                                         on_site_reached, g_object_ref(reach_.get()));
  }
}

SiteViews::~SiteViews() {
  stop_waiting();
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
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_engine_ended), this);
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

void SiteViews::wait_for_landing(guint milliseconds) {
  stop_waiting();
  landing_wait_ = g_timeout_add(milliseconds, on_landing_wait_over, this);
}

void SiteViews::stop_waiting() {
  if (landing_wait_) g_source_remove(std::exchange(landing_wait_, 0));
}

void SiteViews::show_landing_now() {
  stop_waiting();
  if (landing_ || shown_) return;
  // The site's view, if any, goes on loading beneath the landing page.
  ViewPtr site = std::move(site_);
  start_landing(factory_.start_address());
  site_ = std::move(site);
}

void SiteViews::start_landing(const std::string& address) {
  stop_waiting();
  ViewPtr fresh = add_view(/*on_top=*/true);
  if (!site_origin_.empty()) {
    g_signal_connect(fresh.get(), "decide-policy", G_CALLBACK(on_landing_policy), this);
    g_signal_connect(fresh.get(), "load-changed", G_CALLBACK(on_landing_loaded), this);
  }
  if (last_success_ms_ > 0) {
    const std::string record = success_record_script(last_success_ms_);
    auto script = adopt(webkit_user_script_new(record.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
                                               nullptr));
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(fresh.get()),
                                           script.get());
  }
  View::of(fresh.get())->load_at_size(address);
  ViewPtr old = std::exchange(landing_, std::move(fresh));
  show(landing_.get());
  drop(old);
  drop(site_);
  first_view_loads();
}

void SiteViews::load_site_root() {
  if (!site_) prepare_site_view();
  View::of(site_.get())->load_at_size(site_origin_ + "/");
  first_view_loads();
}

void SiteViews::when_first_view_loads(std::function<void()> ready) {
  // Every view is asked for its page as soon as it is made.
  if (landing_ || site_) {
    ready();
    return;
  }
  on_first_view_ = std::move(ready);
}

void SiteViews::first_view_loads() {
  if (auto ready = std::exchange(on_first_view_, nullptr)) ready();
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
  const char* loading = View::of(site_.get())->address_on_its_way();
  // Already on its way: at launch, or by an earlier hand-over (a pending retry).
  if (loading && g_str_equal(loading, address)) return;
  View::of(site_.get())->load_at_size(address);
}

void SiteViews::reveal_site() {
  if (shown_ == site_.get()) return;
  stop_waiting();
  show(site_.get());
  if (handed_over_) {
    drop(landing_);
  } else if (!landing_) {
    // No landing page was made: the record goes to the next one this window makes.
    record_success();
  } else {
    // The site answered before the landing page's own check did: the page records the success
    // now, goes on unseen and goes away when it hands over.
    webkit_web_view_evaluate_javascript(landing_.get(), kRecordSuccess, -1, nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    gtk_widget_set_no_show_all(GTK_WIDGET(landing_.get()), TRUE);  // showing the window again
    gtk_widget_hide(GTK_WIDGET(landing_.get()));
  }
}

void SiteViews::record_success() {
  last_success_ms_ = g_get_real_time() / 1000;
  if (record_file_.empty()) return;
  const std::string text = std::to_string(last_success_ms_);
  GError* error = nullptr;
  gchar* folder = g_path_get_dirname(record_file_.c_str());
  g_mkdir_with_parents(folder, 0700);
  g_free(folder);
  if (!g_file_set_contents_full(record_file_.c_str(), text.c_str(), -1,
                                G_FILE_SET_CONTENTS_CONSISTENT, 0600, &error)) {
    g_printerr("cannot record when the site was reached: %s\n", error->message);
    g_error_free(error);
  }
}

void SiteViews::restart_after_engine_end(WebKitWebView* ended, const char* why) {
  const char* address = ended == site_.get() ? webkit_web_view_get_uri(ended) : nullptr;
  const EngineEndLanding landing =
      recovery_.after_engine_end(address ? address : "", EngineEnds::Clock::now());
  g_printerr("the engine process of the page shown ended (%s): the landing page again%s\n", why,
             landing.repeated ? ", which stays: it is the third end within a minute" : "");
  start_landing(landing.address);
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
  if (error) g_error_free(error);
  if (g_cancellable_is_cancelled(cancellable.get())) return;
  auto* views =
      static_cast<SiteViews*>(g_object_get_data(G_OBJECT(cancellable.get()), "yf-site-views"));
  // Not reached: the landing page at once; it finds out for itself and tells the user.
  if (!connection) {
    views->show_landing_now();
    return;
  }
  // The landing page was quicker: it has handed over, or the site was lost since.
  if (views->handed_over_ || views->recovery_.failures() > 0) return;
  views->load_site_root();
  if (!views->shown_) views->wait_for_landing(kSiteCommitWaitMs);
}

void SiteViews::on_landing_loaded(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* views = static_cast<SiteViews*>(self);
  // Ready before the landing page's probe answers, without competing with its first paint.
  if (event == WEBKIT_LOAD_FINISHED && !views->site_) views->prepare_site_view();
}

void SiteViews::on_site_load(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* views = static_cast<SiteViews*>(self);
  if (event != WEBKIT_LOAD_COMMITTED) return;
  if (const char* address = webkit_web_view_get_uri(view)) views->recovery_.committed(address);
  views->reveal_site();
}

gboolean SiteViews::on_site_failed(WebKitWebView* view, WebKitLoadEvent, gchar* address,
                                   GError* error, gpointer self) {
  auto* views = static_cast<SiteViews*>(self);
  if (!is_network_failure(error)) return FALSE;
  if (views->shown_ != views->site_.get() && !views->handed_over_) {
    // The load at launch: the landing page finds out for itself and tells the user.
    views->drop(views->site_);
    views->show_landing_now();
    return TRUE;
  }
  const char* committed = committed_address(view);
  const auto landing =
      views->recovery_.after_network_failure(address ? address : "", committed ? committed : "");
  if (!landing) return FALSE;
  views->start_landing(*landing);
  return TRUE;  // no error page
}

gboolean SiteViews::on_main_loop_free(gpointer self) {
  auto* views = static_cast<SiteViews*>(self);
  views->landing_wait_ = 0;
  views->wait_for_landing(kConnectionWaitMs);
  return G_SOURCE_REMOVE;
}

gboolean SiteViews::on_landing_wait_over(gpointer self) {
  auto* views = static_cast<SiteViews*>(self);
  views->landing_wait_ = 0;
  views->show_landing_now();
  return G_SOURCE_REMOVE;
}

void SiteViews::on_engine_ended(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                gpointer self) {
  auto* views = static_cast<SiteViews*>(self);
  // Ended on purpose by the window itself (a view it dropped).
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  // The site's view loading unseen at launch: the landing page, which finds out for itself.
  if (view != views->shown_ && view == views->site_.get() && !views->handed_over_) {
    views->drop(views->site_);
    views->show_landing_now();
    return;
  }
  // The landing page going on unseen beneath the site: nothing to show again.
  if (view != views->shown_ && view == views->landing_.get()) {
    views->drop(views->landing_);
    return;
  }
  if (view != views->shown_ && view != views->site_.get()) return;
  views->restart_after_engine_end(view, reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                                            ? "over its memory limit"
                                            : "crashed");
}

gboolean SiteViews::on_focus_moved(GtkWidget* overlay, GtkDirectionType direction, gpointer self) {
  auto* views = static_cast<SiteViews*>(self);
  g_signal_stop_emission_by_name(overlay, "focus");
  if (!views->shown_) return FALSE;
  GtkWidget* shown = GTK_WIDGET(views->shown_);
  // Asked by the engine itself (no event is being handled) when Tab leaves the page's last
  // element; it then hands the same press back as unhandled, and that moves the focus. Moved for
  // both, the focus would skip what follows the page (the find bar's field).
  if (gtk_widget_has_focus(shown) && gtk_get_current_event_time() == GDK_CURRENT_TIME) return TRUE;
  // Tab and Shift+Tab reach the page shown and no other: the site's view loading beneath the
  // landing page stays mapped, so that the engine renders it, but the user cannot see it.
  return gtk_widget_child_focus(shown, direction);
}

void SiteViews::on_network_changed(GNetworkMonitor*, gboolean available, gpointer self) {
  auto* views = static_cast<SiteViews*>(self);
  if (!available || !views->landing_ || views->shown_ != views->landing_.get()) return;
  webkit_web_view_evaluate_javascript(views->landing_.get(), kOnlineCheck, -1, nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

}  // namespace yf::linux_layer
