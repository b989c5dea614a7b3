/*
 * Builds a GTK window around one web view, shows and focuses it, and takes it apart again. The
 * window can end in two ways: destroy() called from our side, or GTK's "destroy" signal arriving
 * in on_destroy(). Both clear the same pointers and stop the focus timer, and a null window_ marks
 * the end, after which show() and set_focus() return an error. Focus requests go through
 * present(), which spends a waiting activation token, and set_focus() may follow up with one
 * delayed retry.
 */
#include "gtk_window.hpp"

#include <gdk/gdkx.h>

#include "web_view.hpp"

namespace yf::linux_layer {
namespace {

// How long the window manager gets to honour a focus request before it is asked once more.
constexpr guint kFocusRetryDelayMs = 150;

bool is_minimised(GtkWindow* window) {
  // There is no GdkWindow until the widget is realized; such a window counts as not minimised.
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED);
}

guint32 current_server_time(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  // Window managers compare the timestamp of a focus request with recent user activity, so X11
  // gets a fresh time from the server. Other backends get the "no particular time" value.
  if (gdk && GDK_IS_X11_WINDOW(gdk)) return gdk_x11_get_server_time(gdk);
  return GDK_CURRENT_TIME;
}

}  // namespace

GtkAppWindow::GtkAppWindow(const WindowDefinition& definition, const WebViewSetup& setup,
                           WebViewServices& services, std::function<void()> on_destroyed)
    : label_(definition.label), on_destroyed_(std::move(on_destroyed)) {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, std::string(definition.title).c_str());
  gtk_window_set_default_size(window_, static_cast<gint>(definition.inner_size.width),
                              static_cast<gint>(definition.inner_size.height));
  // The hint bits tell GTK which fields count. With only a minimum of 400 by 300, the maximum
  // stays 0 by 0 but is ignored, as GDK_HINT_MAX_SIZE is not set.
  GdkGeometry limits{};
  int hints = 0;
  if (definition.min_inner_size) {
    limits.min_width = static_cast<gint>(definition.min_inner_size->width);
    limits.min_height = static_cast<gint>(definition.min_inner_size->height);
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (definition.max_inner_size) {
    limits.max_width = static_cast<gint>(definition.max_inner_size->width);
    limits.max_height = static_cast<gint>(definition.max_inner_size->height);
    hints |= GDK_HINT_MAX_SIZE;
  }
  if (hints)
    gtk_window_set_geometry_hints(window_, nullptr, &limits, static_cast<GdkWindowHints>(hints));
  if (definition.center) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(window_, definition.resizable);
  gtk_window_set_deletable(window_, definition.closable);
  gtk_window_set_decorated(window_, definition.decorations);
  gtk_window_set_keep_above(window_, definition.always_on_top);
  gtk_window_set_keep_below(window_, definition.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(window_, definition.skip_taskbar);
  gtk_window_set_accept_focus(window_, definition.focusable);
  gtk_window_set_focus_on_map(window_, definition.focus);
  // GTK 3 has no separate switch for these two buttons, so forbidding either one gives the window
  // the dialog hint; what that changes is up to the window manager.
  if (!definition.minimizable || !definition.maximizable)
    gtk_window_set_type_hint(window_, GDK_WINDOW_TYPE_HINT_DIALOG);

  theme_ = definition.theme;
  maximizable_ = definition.maximizable;
  minimizable_ = definition.minimizable;
  accelerators_ = gtk_accel_group_new();
  gtk_window_add_accel_group(window_, accelerators_);
  g_object_unref(accelerators_);  // the window keeps it
  content_ = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  GtkWidget* view = create_web_view(definition, setup, services);
  // Packed from the end and expanding, so the view fills whatever height is not taken by widgets
  // packed at the start of the box.
  gtk_box_pack_end(content_, view, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(content_));
  web_view_ = std::make_unique<GtkWebView>(label_, WEBKIT_WEB_VIEW(view));
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);

  // GTK remembers these requests for a window that is not mapped yet and applies them when it
  // appears, so they also hold for one that starts hidden.
  if (definition.maximized) gtk_window_maximize(window_);
  if (definition.fullscreen) gtk_window_fullscreen(window_);
  if (definition.visible) gtk_widget_show_all(GTK_WIDGET(window_));
}

GtkAppWindow::~GtkAppWindow() {
  destroy();
}

void GtkAppWindow::destroy() {
  // The timer holds a raw pointer to this object, so it must not outlive it.
  cancel_focus_retry();
  if (window_) {
    // Disconnecting first keeps on_destroy() from running for this teardown, so on_destroyed_ is
    // not called on this path.
    g_signal_handlers_disconnect_by_data(window_, this);
    web_view_.reset();
    content_ = nullptr;
    menu_bar_ = nullptr;
    accelerators_ = nullptr;
    // window_ is already null while GTK tears the widget down, so a nested call to destroy() finds
    // nothing left to do.
    gtk_widget_destroy(GTK_WIDGET(std::exchange(window_, nullptr)));
  }
}

void GtkAppWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<GtkAppWindow*>(self);
  // GTK is already destroying the widget, so the pointer is only dropped here.
  window->window_ = nullptr;
  window->web_view_.reset();
  window->content_ = nullptr;
  window->menu_bar_ = nullptr;
  window->accelerators_ = nullptr;
  window->cancel_focus_retry();
  // Runs last, so the callback already sees alive() return false.
  if (window->on_destroyed_) window->on_destroyed_();
}

void GtkAppWindow::cancel_focus_retry() {
  if (focus_retry_source_) g_source_remove(std::exchange(focus_retry_source_, 0));
}

Result<void> GtkAppWindow::show() {
  if (!window_) return Error{"the window is gone"};
  // A window that is already visible is left as it is, neither raised nor focused.
  if (!gtk_widget_get_visible(GTK_WIDGET(window_))) {
    gtk_widget_show_all(GTK_WIDGET(window_));
    present();
  }
  return success();
}

Result<void> GtkAppWindow::set_focus() {
  if (!window_) return Error{"the window is gone"};
  // Hidden and minimised windows are not brought back by a focus request. A waiting activation
  // token is not spent here and stays for the next present().
  if (!gtk_widget_get_visible(GTK_WIDGET(window_)) || is_minimised(window_) ||
      gtk_window_is_active(window_))
    return success();
  present();
  // The window manager may refuse the request (focus-stealing prevention); ask exactly once more.
  if (!focus_retry_source_) {
    focus_retry_source_ = g_timeout_add(
        kFocusRetryDelayMs,
        [](gpointer self) -> gboolean {
          auto* window = static_cast<GtkAppWindow*>(self);
          // Returning G_SOURCE_REMOVE ends this source, so its id is forgotten first; otherwise a
          // later cancel would try to remove a source that no longer exists.
          window->focus_retry_source_ = 0;
          // The state may have changed during the delay: the retry is dropped if the window has
          // gone, become active or been minimised.
          if (window->window_ && !gtk_window_is_active(window->window_) &&
              !is_minimised(window->window_))
            gtk_window_present_with_time(window->window_, current_server_time(window->window_));
          return G_SOURCE_REMOVE;
        },
        this);
  }
  return success();
}

// Needs a live window_, which both callers check. The token is used for one request only; later
// ones rely on the server time alone.
void GtkAppWindow::present() {
  if (activation_token_) {
    // Carries the second launch's user time, which the window manager checks.
    gtk_window_set_startup_id(window_, activation_token_->c_str());
    activation_token_.reset();
  }
  gtk_window_present_with_time(window_, current_server_time(window_));
}

}  // namespace yf::linux_layer
