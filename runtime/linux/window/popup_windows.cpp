#include "window/popup_windows.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include <yf/popup_windows.hpp>
#include <yf/url.hpp>

#include "page/gestures.hpp"
#include "support/signal_connection.hpp"

namespace yf::linux_layer {
namespace {

const char* request_address(WebKitNavigationAction* action) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  return uri ? uri : "";
}

ScreenRect rect_of(GtkWindow* window) {
  ScreenRect rect;
  gtk_window_get_position(window, &rect.x, &rect.y);
  gtk_window_get_size(window, &rect.width, &rect.height);
  return rect;
}

ScreenRect work_area_of(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  GdkMonitor* monitor = surface ? gdk_display_get_monitor_at_window(display, surface)
                                : gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle area{0, 0, 1024, 768};
  if (monitor) gdk_monitor_get_workarea(monitor, &area);
  return {area.x, area.y, area.width, area.height};
}

}  // namespace

// One popup window and its view. Destroying it destroys the window.
class PopupWindows::Popup {
 public:
  Popup(PopupWindows& owner, WebKitWebView* view) : owner_(owner), view_(view) {
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_transient_for(window_, owner.main_window_);
    gtk_window_set_destroy_with_parent(window_, TRUE);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view));  // sinks the view's reference
    show_title();
    signals_.connect(window_, "destroy", G_CALLBACK(on_destroy), this);
    signals_.connect(view, "ready-to-show", G_CALLBACK(on_ready_to_show), this);
    signals_.connect(view, "close", G_CALLBACK(on_close), this);
    signals_.connect(view, "web-process-terminated", G_CALLBACK(on_engine_ended), this);
    signals_.connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
    signals_.connect(view, "notify::title", G_CALLBACK(on_title), this);
    signals_.connect(view, "decide-policy", G_CALLBACK(on_policy), this);
  }
  ~Popup() {
    if (closing_) g_source_remove(closing_);
    signals_.disconnect_all();
    if (window_) gtk_widget_destroy(GTK_WIDGET(std::exchange(window_, nullptr)));
  }
  Popup(const Popup&) = delete;
  Popup& operator=(const Popup&) = delete;

 private:
  void show_title() {
    const char* title = webkit_web_view_get_title(view_);
    gtk_window_set_title(window_, popup_title(title ? title : "", committed_).c_str());
  }

  static void on_ready_to_show(WebKitWebView* view, gpointer self) {
    auto* popup = static_cast<Popup*>(self);
    GdkRectangle asked{};
    webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(view), &asked);
    GtkWindow* main = popup->owner_.main_window_;
    const ScreenRect placed =
        place_popup(asked.width, asked.height, rect_of(main), work_area_of(main));
    gtk_window_set_default_size(popup->window_, placed.width, placed.height);
    gtk_window_move(popup->window_, placed.x, placed.y);
    gtk_widget_show_all(GTK_WIDGET(popup->window_));
  }

  // The page closed its window (window.close()).
  static void on_close(WebKitWebView*, gpointer self) {
    gtk_widget_destroy(GTK_WIDGET(static_cast<Popup*>(self)->window_));  // forgets this popup
  }

  // The popup's page shares its opener's engine process (related views do); once that process
  // has ended, for whatever reason (a crash, the engine's memory limit, the window ending an
  // unresponsive page), the page is gone and the flow in it has no opener to hand its result to.
  // The window goes at once from the screen and is destroyed once the engine has told every view
  // of the process: not from inside its report to this one.
  static void on_engine_ended(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
    auto* popup = static_cast<Popup*>(self);
    if (popup->closing_) return;
    g_printerr("the engine process of a popup window's page ended: the popup window closes\n");
    gtk_widget_hide(GTK_WIDGET(popup->window_));
    popup->closing_ = g_idle_add(on_close_now, popup);
  }

  static gboolean on_close_now(gpointer self) {
    auto* popup = static_cast<Popup*>(self);
    popup->closing_ = 0;
    gtk_widget_destroy(GTK_WIDGET(popup->window_));  // forgets this popup
    return G_SOURCE_REMOVE;
  }

  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    auto* popup = static_cast<Popup*>(self);
    const char* address = webkit_web_view_get_uri(view);
    popup->committed_ = address ? address : "";
    popup->show_title();
  }

  static void on_title(GObject*, GParamSpec*, gpointer self) {
    static_cast<Popup*>(self)->show_title();
  }

  // A popup's page never reaches the local origin, in its main frame or any other. (The engine
  // keeps remote pages from the local scheme already; a popup's view refuses it itself too.)
  static gboolean on_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                            WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const std::string_view address = request_address(action);
    if (origin_of(address) != origin_of(kLocalOrigin)) return FALSE;
    g_printerr("refused to load %.*s in a popup window: the client's own pages open in no popup\n",
               200, address.data());
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  static void on_destroy(GtkWidget*, gpointer self) {
    auto* popup = static_cast<Popup*>(self);
    popup->window_ = nullptr;
    popup->owner_.forget(popup);  // destroys `popup`
  }

  PopupWindows& owner_;
  WebKitWebView* view_;          // owned by the window
  GtkWindow* window_ = nullptr;  // owned by GTK's toplevel list until destroyed
  std::string committed_;        // the address of the page the popup shows
  guint closing_ = 0;            // the idle source that destroys the window
  SignalConnections signals_;
};

PopupWindows::PopupWindows(GtkWindow* main_window, WebViewFactory& factory)
    : main_window_(main_window), factory_(factory) {
  factory_.set_popup_host(this);
}

PopupWindows::~PopupWindows() {
  factory_.set_popup_host(nullptr);
  // Each popup's window goes with it; a popup's own popups are in this list too.
  auto popups = std::move(popups_);
  popups.clear();
}

WebKitWebView* PopupWindows::open_popup(WebKitWebView* opener, WebKitNavigationAction* action) {
  const std::string address = request_address(action);
  // The engine says whether a gesture is under way; the ledger gives each press one window.
  if (const auto refusal = refuse_popup(address, webkit_navigation_action_is_user_gesture(action),
                                        gesture_ledger(opener), popups_.size(), kLocalOrigin)) {
    g_printerr("%s\n", refusal->c_str());
    return nullptr;
  }
  WebKitWebView* view = factory_.create_popup(opener);
  popups_.push_back(std::make_unique<Popup>(*this, view));
  return view;
}

void PopupWindows::forget(const Popup* popup) {
  std::erase_if(popups_, [popup](const auto& held) { return held.get() == popup; });
}

}  // namespace yf::linux_layer
