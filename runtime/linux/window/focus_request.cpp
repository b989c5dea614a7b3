#include "window/focus_request.hpp"

#include <gdk/gdkx.h>

#include <utility>

namespace yf::linux_layer {
namespace {

// How long the window manager gets to honour a focus request before it is asked once more.
constexpr guint kFocusRetryDelayMs = 150;

bool is_minimised(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED);
}

guint32 current_server_time(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk && GDK_IS_X11_WINDOW(gdk)) return gdk_x11_get_server_time(gdk);
  return GDK_CURRENT_TIME;
}

// The screen's active window as the window manager announces it (X11), read from the server, so
// that changes not yet seen by this process's event queue count too.
std::optional<unsigned long> announced_active_window(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return std::nullopt;
  GdkWindow* root = gdk_screen_get_root_window(gdk_window_get_screen(gdk));
  GdkAtom type = GDK_NONE;
  gint format = 0;
  gint length = 0;
  guchar* data = nullptr;
  std::optional<unsigned long> active;
  if (gdk_property_get(root, gdk_atom_intern_static_string("_NET_ACTIVE_WINDOW"),
                       gdk_atom_intern_static_string("WINDOW"), 0, 1, FALSE, &type, &format,
                       &length, &data) &&
      data && format == 32 && length >= static_cast<gint>(sizeof(unsigned long)))
    active = *reinterpret_cast<const unsigned long*>(data);
  g_free(data);
  return active;
}

}  // namespace

void FocusRequest::present(const std::optional<std::string>& startup_id, bool retry) {
  cancel();
  if (startup_id) {
    // Carries the launch's user time, which the window manager checks.
    gtk_window_set_startup_id(window_, startup_id->c_str());
  }
  time_ = current_server_time(window_);
  active_before_ = announced_active_window(window_);
  gtk_window_present_with_time(window_, time_);
  if (!retry) return;
  focus_handler_ =
      SignalConnection(window_, "notify::is-active", G_CALLBACK(on_focus_changed), this);
  // Below the display's events: focus changes that have already arrived are handled (and cancel
  // the retry) before it runs, however late the loop gets to it.
  retry_source_ = g_timeout_add_full(G_PRIORITY_LOW, kFocusRetryDelayMs, on_retry, this, nullptr);
}

void FocusRequest::cancel() {
  if (retry_source_) g_source_remove(std::exchange(retry_source_, 0));
  focus_handler_.disconnect();
}

void FocusRequest::on_focus_changed(GObject*, GParamSpec*, gpointer self) {
  static_cast<FocusRequest*>(self)->cancel();
}

gboolean FocusRequest::on_retry(gpointer self) {
  auto* request = static_cast<FocusRequest*>(self);
  request->retry_source_ = 0;
  GtkWindow* window = request->window_;
  const bool unanswered = !gtk_window_is_active(window) && !is_minimised(window) &&
                          announced_active_window(window) == request->active_before_;
  request->cancel();
  // The original timestamp: a window activated after the request was made stays active.
  if (unanswered) gtk_window_present_with_time(window, request->time_);
  return G_SOURCE_REMOVE;
}

}  // namespace yf::linux_layer
