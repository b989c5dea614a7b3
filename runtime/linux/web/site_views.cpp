#include "web/site_views.hpp"

#include <memory>
#include <utility>

#include <yf/landing_record.hpp>
#include <yf/site_view_flow.hpp>

#include "support/user_script.hpp"
#include "web/load_failure.hpp"
#include "web/view.hpp"

namespace yf::linux_layer {
namespace {

// Where the window keeps the time of a success that no landing page saw, for the next landing
// page, of this launch or a later one: beside the engine's own data of the profile.
std::string success_record_file(WebKitWebContext* context) {
  const char* data = webkit_website_data_manager_get_base_data_directory(
      webkit_web_context_get_website_data_manager(context));
  if (!data) return {};
  return std::string(data) + "/" + std::string(kSuccessRecordFile);
}

// The time in the record, or 0 when there is none or it is not a plain number.
gint64 read_record_file(const std::string& file) {
  gchar* text = nullptr;
  gsize size = 0;
  if (file.empty() || !g_file_get_contents(file.c_str(), &text, &size, nullptr)) return 0;
  const gint64 when = read_success_record(std::string_view(text, size)).value_or(0);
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

// The connection at launch: it may answer after the window has gone, and then finds its
// cancellable cancelled.
struct SiteViews::Reach {
  GObjectPtr<GCancellable> cancellable;
  SiteViews* views;
};

SiteViews::SiteViews(const WebViewFactory& factory, std::string site_origin,
                     std::function<void(WebKitWebView*)> on_current)
    : factory_(factory),
      site_origin_(std::move(site_origin)),
      on_current_(std::move(on_current)),
      overlay_(GTK_OVERLAY(gtk_overlay_new())),
      flow_(factory_.start_address(), site_origin_),
      memory_watch_([this](const UiMemoryExcess& excess) { end_for_memory(excess); }) {
  focus_handler_ = SignalConnection(overlay_, "focus", G_CALLBACK(on_focus_moved), this);
  if (!site_origin_.empty()) {
    record_file_ = success_record_file(factory_.context());
    last_success_ms_ = read_record_file(record_file_);
    network_handler_ = SignalConnection(g_network_monitor_get_default(), "network-changed",
                                        G_CALLBACK(on_network_changed), this);
    // The site's name is resolved while the landing page starts, not when it hands over.
    if (GUri* uri = g_uri_parse(site_origin_.c_str(), G_URI_FLAGS_NONE, nullptr)) {
      webkit_web_context_prefetch_dns(factory_.context(), g_uri_get_host(uri));
      g_uri_unref(uri);
    }
    // A connection to the site first: the site's engine process starts only for a site that is
    // there, and the landing page's only for a site that is not.
    reach_ = adopt(g_cancellable_new());
    auto reach =
        std::make_unique<Reach>(Reach{adopt(G_CANCELLABLE(g_object_ref(reach_.get()))), this});
    auto client = adopt(g_socket_client_new());
    const guint16 port = site_origin_.starts_with("https:") ? 443 : 80;
    g_socket_client_connect_to_uri_async(client.get(), site_origin_.c_str(), port, reach_.get(),
                                         on_site_reached, reach.release());
  }
  run(flow_.start());
}

SiteViews::~SiteViews() {
  stop_waiting();
  if (reach_) g_cancellable_cancel(reach_.get());
}

SiteViews::Held SiteViews::add_view(bool on_top) {
  WebKitWebView* view = factory_.create();
  g_object_ref_sink(view);
  gtk_widget_show(GTK_WIDGET(view));
  Held held{ViewPtr(view), {}};
  held.handlers.connect(view, "web-process-terminated", G_CALLBACK(on_engine_ended), this);
  // The view below stays mapped, so the engine renders it although the landing page covers it.
  if (on_top)
    gtk_overlay_add_overlay(overlay_, GTK_WIDGET(view));
  else
    gtk_container_add(GTK_CONTAINER(overlay_), GTK_WIDGET(view));
  return held;
}

void SiteViews::drop(Held& held) {
  if (!held.view) return;
  if (shown_ == held.get()) show(nullptr);
  held.handlers.disconnect_all();
  retire(std::move(held.view));
}

void SiteViews::show(WebKitWebView* view) {
  shown_ = view;
  memory_watch_.shown(view != nullptr);
  if (on_current_) on_current_(shown_);
}

void SiteViews::run(const SiteViewSteps& steps) {
  using Kind = SiteViewAction::Kind;
  for (const SiteViewAction& action : steps.actions) {
    switch (action.kind) {
      case Kind::wait_for_main_loop:
        stop_waiting();
        wait_source_ = g_idle_add(on_main_loop_free, this);
        break;
      case Kind::wait:
        wait(static_cast<guint>(action.wait.count()));
        break;
      case Kind::stop_waiting:
        stop_waiting();
        break;
      case Kind::show_landing:
        make_landing(action.address);
        break;
      case Kind::prepare_site:
        prepare_site_view();
        break;
      case Kind::load_site:
        View::of(site_.get())->load_at_size(action.address);
        first_view_loads();
        break;
      case Kind::show_site:
        show(site_.get());
        break;
      case Kind::hide_landing:
        hide_landing();
        break;
      case Kind::drop_landing:
        drop(landing_);
        break;
      case Kind::drop_site:
        drop(site_);
        break;
      case Kind::record_success:
        record_success();
        break;
      case Kind::tell_landing_online:
        webkit_web_view_evaluate_javascript(landing_.get(), kOnlineCheckScript.data(),
                                            static_cast<gssize>(kOnlineCheckScript.size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
        break;
      case Kind::log:
        g_printerr("%s\n", action.address.c_str());
        break;
    }
  }
}

void SiteViews::wait(guint milliseconds) {
  stop_waiting();
  wait_source_ = g_timeout_add(milliseconds, on_wait_over, this);
}

void SiteViews::stop_waiting() {
  if (wait_source_) g_source_remove(std::exchange(wait_source_, 0));
}

void SiteViews::make_landing(const std::string& address) {
  Held fresh = add_view(/*on_top=*/true);
  if (!site_origin_.empty()) {
    fresh.handlers.connect(fresh.get(), "decide-policy", G_CALLBACK(on_landing_policy), this);
    fresh.handlers.connect(fresh.get(), "load-changed", G_CALLBACK(on_landing_loaded), this);
  }
  if (last_success_ms_ > 0) {
    const std::string record = success_record_script(last_success_ms_);
    const UserScriptPtr script(
        webkit_user_script_new(record.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(fresh.get()),
                                           script.get());
  }
  View::of(fresh.get())->load_at_size(address);
  Held old = std::exchange(landing_, std::move(fresh));
  show(landing_.get());
  drop(old);
  first_view_loads();
}

void SiteViews::end_for_memory(const UiMemoryExcess& excess) {
  WebKitWebView* view = shown_;
  if (!view) return;
  g_printerr("%s\n", excess.report().c_str());
  using Flow = SiteViewFlow;
  const Flow::Which which = view == landing_.get() ? Flow::Which::landing : Flow::Which::site;
  const char* uri = which == Flow::Which::site ? webkit_web_view_get_uri(view) : nullptr;
  const std::string address = uri ? uri : "";
  // The engine reports this end as the window's own, which the flow passes over; the flow hears
  // of it here instead, with its reason.
  View::of(view)->end_process();
  run(flow_.engine_ended(which, Flow::EngineEnd::over_ui_memory, address,
                         EngineEnds::Clock::now()));
}

void SiteViews::when_first_view_loads(std::function<void()> ready) {
  // Every view is asked for its page as soon as it is made.
  if (landing_.view || site_.view) {
    ready();
    return;
  }
  on_first_view_ = std::move(ready);
}

void SiteViews::first_view_loads() {
  if (auto ready = std::exchange(on_first_view_, nullptr)) ready();
}

void SiteViews::prepare_site_view() {
  site_ = add_view(/*on_top=*/false);
  site_.handlers.connect(site_.get(), "load-changed", G_CALLBACK(on_site_load), this);
  site_.handlers.connect(site_.get(), "load-failed", G_CALLBACK(on_site_failed), this);
  site_.handlers.connect(site_.get(), "load-failed-with-tls-errors",
                         G_CALLBACK(on_site_certificate_refused), this);
}

void SiteViews::hide_landing() {
  webkit_web_view_evaluate_javascript(landing_.get(), kRecordSuccessScript.data(),
                                      static_cast<gssize>(kRecordSuccessScript.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
  gtk_widget_set_no_show_all(GTK_WIDGET(landing_.get()), TRUE);  // showing the window again
  gtk_widget_hide(GTK_WIDGET(landing_.get()));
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

gboolean SiteViews::on_landing_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer self) {
  auto* views = static_cast<SiteViews*>(self);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* address = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (!address) return FALSE;
  const char* on_its_way =
      views->site_.view ? View::of(views->site_.get())->address_on_its_way() : nullptr;
  const SiteViewSteps steps = views->flow_.landing_navigates(address, on_its_way ? on_its_way : "");
  if (!steps.handled) return FALSE;
  webkit_policy_decision_ignore(decision);
  views->run(steps);
  return TRUE;
}

void SiteViews::on_site_reached(GObject* client, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<Reach> reach(static_cast<Reach*>(data));
  GError* error = nullptr;
  auto connection =
      adopt(g_socket_client_connect_to_uri_finish(G_SOCKET_CLIENT(client), result, &error));
  if (error) g_error_free(error);
  if (g_cancellable_is_cancelled(reach->cancellable.get())) return;
  reach->views->run(reach->views->flow_.site_reached(connection != nullptr));
}

void SiteViews::on_landing_loaded(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* views = static_cast<SiteViews*>(self);
  if (event == WEBKIT_LOAD_FINISHED) views->run(views->flow_.landing_loaded());
}

void SiteViews::on_site_load(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* views = static_cast<SiteViews*>(self);
  if (event != WEBKIT_LOAD_COMMITTED) return;
  const char* address = webkit_web_view_get_uri(view);
  views->run(views->flow_.site_committed(address ? address : ""));
}

bool SiteViews::site_failed(WebKitWebView* view, const char* address, SiteFailure why) {
  const char* committed = committed_address(view);
  const SiteViewSteps steps =
      flow_.site_failed(address ? address : "", committed ? committed : "", why);
  run(steps);
  return steps.handled;
}

gboolean SiteViews::on_site_failed(WebKitWebView* view, WebKitLoadEvent, gchar* address,
                                   GError* error, gpointer self) {
  if (!is_network_failure(error)) return FALSE;
  // Handled: no error page.
  return static_cast<SiteViews*>(self)->site_failed(view, address, SiteFailure::network);
}

// The engine refused the site's certificate (its policy fails such loads) and asks whether to
// handle it; no exception is ever made for the certificate. Handled: the landing page, told why,
// and neither "load-failed" nor an error page. Otherwise "load-failed" follows, as for any
// failure.
gboolean SiteViews::on_site_certificate_refused(WebKitWebView* view, gchar* address,
                                                GTlsCertificate*, GTlsCertificateFlags,
                                                gpointer self) {
  return static_cast<SiteViews*>(self)->site_failed(view, address,
                                                    SiteFailure::certificate_refused);
}

gboolean SiteViews::on_main_loop_free(gpointer self) {
  auto* views = static_cast<SiteViews*>(self);
  views->wait_source_ = 0;
  views->run(views->flow_.waited(/*main_loop=*/true));
  return G_SOURCE_REMOVE;
}

gboolean SiteViews::on_wait_over(gpointer self) {
  auto* views = static_cast<SiteViews*>(self);
  views->wait_source_ = 0;
  views->run(views->flow_.waited(/*main_loop=*/false));
  return G_SOURCE_REMOVE;
}

void SiteViews::on_engine_ended(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                gpointer self) {
  auto* views = static_cast<SiteViews*>(self);
  using Flow = SiteViewFlow;
  const Flow::Which which = view == views->landing_.get() ? Flow::Which::landing
                            : view == views->site_.get()  ? Flow::Which::site
                                                          : Flow::Which::other;
  // Ended by the client: by this view, or for a popup that shares its process.
  View* own = View::of(view);
  const Flow::EngineEnd why =
      reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API
          ? (own && own->asked_for_its_end() ? Flow::EngineEnd::by_the_window
                                             : Flow::EngineEnd::with_a_popup)
      : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? Flow::EngineEnd::over_memory_limit
                                                           : Flow::EngineEnd::crashed;
  const char* address = which == Flow::Which::site ? webkit_web_view_get_uri(view) : nullptr;
  views->run(
      views->flow_.engine_ended(which, why, address ? address : "", EngineEnds::Clock::now()));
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
  if (available) views->run(views->flow_.network_back());
}

}  // namespace yf::linux_layer
