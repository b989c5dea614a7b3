// The read-only queries of a window, its maximise toggle and its menu bar. GDK answers in
// logical pixels; the window's scale factor turns them into physical ones.
#include <string_view>

#include "support/gobject_ptr.hpp"
#include "window/displays.hpp"
#include "window/menus.hpp"
#include "window/window.hpp"

namespace yf::linux_layer {
namespace {

bool ends_with_dark(std::string_view theme_name) {
  if (theme_name.size() < 5) return false;
  const std::string_view tail = theme_name.substr(theme_name.size() - 5);
  return g_ascii_strcasecmp(std::string(tail).c_str(), "-dark") == 0 ||
         g_ascii_strcasecmp(std::string(tail).c_str(), ":dark") == 0;
}

}  // namespace

Result<GdkWindow*> GtkAppWindow::surface() const {
  if (!window_) return Error{"the window is gone"};
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window_));
  if (!surface) return Error{"the window has not been shown yet"};
  return surface;
}

Result<double> GtkAppWindow::scale_factor() const {
  if (!window_) return Error{"the window is gone"};
  return static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(window_)));
}

Result<PhysicalPosition> GtkAppWindow::inner_position() const {
  auto gdk = surface();
  if (!gdk) return gdk.error();
  gint x = 0, y = 0;
  gdk_window_get_origin(*gdk, &x, &y);
  const gint scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  return PhysicalPosition{x * scale, y * scale};
}

Result<PhysicalPosition> GtkAppWindow::outer_position() const {
  auto gdk = surface();
  if (!gdk) return gdk.error();
  GdkRectangle frame{};
  gdk_window_get_frame_extents(*gdk, &frame);
  const gint scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  return PhysicalPosition{frame.x * scale, frame.y * scale};
}

Result<PhysicalSize> GtkAppWindow::inner_size() const {
  auto gdk = surface();
  if (!gdk) return gdk.error();
  const gint scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  return PhysicalSize{static_cast<std::uint32_t>(gdk_window_get_width(*gdk) * scale),
                      static_cast<std::uint32_t>(gdk_window_get_height(*gdk) * scale)};
}

Result<PhysicalSize> GtkAppWindow::outer_size() const {
  auto gdk = surface();
  if (!gdk) return gdk.error();
  GdkRectangle frame{};
  gdk_window_get_frame_extents(*gdk, &frame);
  const gint scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  return PhysicalSize{static_cast<std::uint32_t>(frame.width * scale),
                      static_cast<std::uint32_t>(frame.height * scale)};
}

Result<std::string> GtkAppWindow::title() const {
  if (!window_) return Error{"the window is gone"};
  const char* title = gtk_window_get_title(window_);
  return std::string(title ? title : "");
}

Result<Theme> GtkAppWindow::theme() const {
  if (!window_) return Error{"the window is gone"};
  if (theme_ != Theme::system) return theme_;
  GtkSettings* settings = gtk_widget_get_settings(GTK_WIDGET(window_));
  gboolean prefer_dark = FALSE;
  gchar* raw_name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
               &raw_name, nullptr);
  GCharPtr name(raw_name);
  if (prefer_dark || (name && ends_with_dark(name.get()))) return Theme::dark;
  return Theme::light;
}

Result<bool> GtkAppWindow::is(WindowState state) const {
  if (!window_) return Error{"the window is gone"};
  GtkWidget* widget = GTK_WIDGET(window_);
  GdkWindow* gdk = gtk_widget_get_window(widget);
  const GdkWindowState flags = gdk ? gdk_window_get_state(gdk) : GdkWindowState{};
  switch (state) {
    case WindowState::fullscreen:
      return (flags & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    case WindowState::minimized:
      return (flags & GDK_WINDOW_STATE_ICONIFIED) != 0;
    case WindowState::maximized:
      return (flags & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    case WindowState::focused:
      return gtk_window_is_active(window_) != FALSE;
    case WindowState::decorated:
      return gtk_window_get_decorated(window_) != FALSE;
    case WindowState::resizable:
      return gtk_window_get_resizable(window_) != FALSE;
    case WindowState::maximizable:
      return maximizable_ && gtk_window_get_resizable(window_) != FALSE;
    case WindowState::minimizable:
      return minimizable_;
    case WindowState::closable:
      return gtk_window_get_deletable(window_) != FALSE;
    case WindowState::visible:
      return gtk_widget_get_visible(widget) != FALSE;
    case WindowState::enabled:
      return gtk_widget_get_sensitive(widget) != FALSE;
    case WindowState::always_on_top:
      return (flags & GDK_WINDOW_STATE_ABOVE) != 0;
  }
  return Error{"unknown window state"};
}

Result<std::optional<Monitor>> GtkAppWindow::current_monitor() const {
  auto gdk = surface();
  if (!gdk) return gdk.error();
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(*gdk), *gdk);
  if (!monitor) return std::optional<Monitor>();
  return std::optional<Monitor>(describe_monitor(monitor));
}

Result<void> GtkAppWindow::toggle_maximize() {
  auto maximizable = is(WindowState::maximizable);
  if (!maximizable) return maximizable.error();
  auto maximized = is(WindowState::maximized);
  if (*maximized) {
    gtk_window_unmaximize(window_);
    return success();
  }
  if (!*maximizable) return Error{"the window cannot be maximised"};
  gtk_window_maximize(window_);
  return success();
}

Result<void> GtkAppWindow::set_menu(std::optional<MenuTree> menu, MenuActivation on_activate) {
  if (!window_) return Error{"the window is gone"};
  if (menu_bar_) gtk_widget_destroy(std::exchange(menu_bar_, nullptr));
  if (!menu) return success();
  menu_bar_ = gtk_menu_bar_new();
  fill_menu_shell(GTK_MENU_SHELL(menu_bar_), *menu, on_activate, accelerators_);
  gtk_box_pack_start(content_, menu_bar_, FALSE, FALSE, 0);
  gtk_box_reorder_child(content_, menu_bar_, 0);
  return success();
}

}  // namespace yf::linux_layer
