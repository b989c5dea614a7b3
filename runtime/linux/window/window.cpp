/*
 * Builds a top-level GTK window from its definition, fills it with the page and the bars around
 * it, and answers queries and commands on it. The constructor makes the view factory first, then
 * the parts that use it; a callback from the site views passes each newly shown view on to the
 * other parts. The window can end through destroy() or through GTK's own destroy signal, and both
 * take the parts down in the same order. After that window_ is null, which the public operations
 * test before they touch GTK.
 */
#include "window/window.hpp"

#include <functional>
#include <string_view>
#include <utility>

#include <yf/foreground.hpp>

#include "support/gobject_ptr.hpp"
#include "web/web_view.hpp"
#include "window/displays.hpp"
#include "window/menus.hpp"

namespace yf::linux_layer {
namespace {

// Matches theme names such as "Adwaita-dark" or "Adwaita:dark" by their last five characters, in
// any letter case. A shorter name is refused first, as size() - 5 would wrap around. The tail is
// copied because a string_view promises no terminating null.
bool ends_with_dark(std::string_view theme_name) {
  if (theme_name.size() < 5) return false;
  const std::string_view tail = theme_name.substr(theme_name.size() - 5);
  return g_ascii_strcasecmp(std::string(tail).c_str(), "-dark") == 0 ||
         g_ascii_strcasecmp(std::string(tail).c_str(), ":dark") == 0;
}

// A window that is not realised has no GdkWindow yet and counts as not minimised.
bool is_minimised(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED);
}

// The focus operation's steps on a GTK window. The window system answers a request to present a
// window later, if at all, so a request counts as made; the focus request retries by itself.
class GtkForegroundTarget final : public ForegroundTarget {
 public:
  GtkForegroundTarget(GtkWindow* window, std::function<void()> present)
      : window_(window), present_(std::move(present)) {}
  bool hidden() const override { return !gtk_widget_get_visible(GTK_WIDGET(window_)); }
  bool minimised() const override { return is_minimised(window_); }
  bool is_foreground() const override { return gtk_window_is_active(window_); }
  bool request_foreground() override {
    present_();
    return true;
  }
  // The interface asks for this step; on GTK it has no effect.
  void tap_alt_key() override {}

 private:
  GtkWindow* window_;
  std::function<void()> present_;
};

}  // namespace

GtkAppWindow::GtkAppWindow(const WindowDefinition& definition, const WebViewSetup& setup,
                           WebViewServices& services, std::function<void()> on_destroyed)
    : label_(definition.label), on_destroyed_(std::move(on_destroyed)) {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  focus_ = std::make_unique<FocusRequest>(window_);
  gtk_window_set_title(window_, std::string(definition.title).c_str());
  gtk_window_set_default_size(window_, static_cast<gint>(definition.inner_size.width),
                              static_cast<gint>(definition.inner_size.height));
  // GTK reads just the fields named in hints, so a limit the definition leaves out stays zero here
  // without becoming a limit of zero.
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
  // GTK 3 has no separate switches for these two buttons, so if either is unwanted the window
  // manager is told the window is a dialog. That is a hint it may treat in its own way; is()
  // answers from the stored flags instead.
  if (!definition.minimizable || !definition.maximizable)
    gtk_window_set_type_hint(window_, GDK_WINDOW_TYPE_HINT_DIALOG);

  theme_ = definition.theme;
  maximizable_ = definition.maximizable;
  minimizable_ = definition.minimizable;
  accelerators_ = gtk_accel_group_new();
  gtk_window_add_accel_group(window_, accelerators_);
  g_object_unref(accelerators_);  // the window keeps it
  content_ = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  // Must come before the popups, views and downloads below, which all take the factory or its
  // context.
  factory_ = std::make_unique<WebViewFactory>(definition, setup, services);
  popups_ = std::make_unique<PopupWindows>(window_, *factory_);
  origin_bar_ = std::make_unique<OriginBar>(std::string(setup.site_origin));
  views_ = std::make_unique<SiteViews>(*factory_, std::string(setup.site_origin),
                                       [this](WebKitWebView* shown) {
                                         // web_view_ is made near the end of the constructor and
                                         // reset before views_ at the end, so a call outside that
                                         // span finds it null. focus_page() likewise returns early
                                         // while views_ is not yet set.
                                         if (web_view_) web_view_->set_widget(shown);
                                         focus_page();
                                         if (origin_bar_) origin_bar_->follow(shown);
                                       });
  // Children packed from the end stack upwards from the bottom, so these calls run in reverse
  // screen order: the page lowest, then the download bar, the find bar and the origin bar.
  gtk_box_pack_end(content_, views_->widget(), TRUE, TRUE, 0);
  // The minimum is the page's: what the window adds (client-side title bar and shadows, the
  // origin bar, the find bar or the download bar while shown) comes on top, where the hints alone
  // would count it in.
  if (definition.min_inner_size)
    gtk_widget_set_size_request(views_->widget(),
                                static_cast<gint>(definition.min_inner_size->width),
                                static_cast<gint>(definition.min_inner_size->height));
  downloads_ = std::make_unique<Downloads>(
      factory_->context(),
      DownloadServices{services.notices, services.opener, services.ending_downloads});
  gtk_box_pack_end(content_, downloads_->progress_bar(), FALSE, FALSE, 0);
  // Looks the view up at each call, so the find bar and the keys act on whichever view is current
  // then, or get null if there is none.
  auto shown = [this] { return views_ ? views_->current() : nullptr; };
  find_bar_ = std::make_unique<FindBar>(shown);
  gtk_box_pack_end(content_, find_bar_->widget(), FALSE, FALSE, 0);    // above the page
  gtk_box_pack_end(content_, origin_bar_->widget(), FALSE, FALSE, 0);  // at the top
  // Takes up the view that is current already; later ones arrive through the callback above.
  // follow() returns at once if it has this view.
  origin_bar_->follow(views_->current());
  keys_ = std::make_unique<BrowserKeys>(
      window_, *find_bar_, shown,
      setup.site_origin.empty() ? std::string() : factory_->start_address());
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(content_));
  web_view_ = std::make_unique<GtkWebView>(label_, views_->current());
  destroy_handler_ = SignalConnection(window_, "destroy", G_CALLBACK(on_destroy), this);
  activation_handler_ =
      SignalConnection(window_, "notify::is-active", G_CALLBACK(on_activated), this);

  if (definition.maximized) gtk_window_maximize(window_);
  if (definition.fullscreen) gtk_window_fullscreen(window_);
  // Shown once its first view loads (at most the site check's 60 ms after this): the view then
  // has its size before its engine process starts, as in a window shown after its view loads.
  if (definition.visible)
    views_->when_first_view_loads([this] {
      // The window may have been closed or shown through show() before the load, so both are
      // checked when the callback runs.
      if (window_ && !gtk_widget_get_visible(GTK_WIDGET(window_)))
        gtk_widget_show_all(GTK_WIDGET(window_));
    });
}

GtkAppWindow::~GtkAppWindow() {
  destroy();
}

// Takes the window down from this side. A second call, or one after GTK has destroyed the window,
// finds window_ null and leaves the parts alone.
void GtkAppWindow::destroy() {
  focus_.reset();
  if (window_) {
    // Disconnected first so that gtk_widget_destroy() below does not enter on_destroy(); this path
    // therefore ends without a call to on_destroyed_.
    destroy_handler_.disconnect();
    activation_handler_.disconnect();
    // The popups go while the factory is alive, since their destructor clears the factory's popup
    // host. The keys go before the find bar they were given by reference. The factory itself stays
    // until the members are destroyed, after the views it made.
    popups_.reset();
    keys_.reset();
    origin_bar_.reset();
    find_bar_.reset();
    web_view_.reset();
    views_.reset();
    downloads_.reset();
    content_ = nullptr;
    menu_bar_ = nullptr;
    accelerators_ = nullptr;
    // window_ is already null while GTK destroys the widget, so code reached from there sees the
    // window as gone.
    gtk_widget_destroy(GTK_WIDGET(std::exchange(window_, nullptr)));
  }
}

// GTK is already destroying the window here, so the pointer is just dropped and no second destroy
// is made. on_destroyed_ runs last, when alive() is false and the parts have been released.
void GtkAppWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<GtkAppWindow*>(self);
  window->focus_.reset();
  window->window_ = nullptr;
  window->popups_.reset();
  window->keys_.reset();
  window->origin_bar_.reset();
  window->find_bar_.reset();
  window->web_view_.reset();
  window->views_.reset();
  window->downloads_.reset();
  window->content_ = nullptr;
  window->menu_bar_ = nullptr;
  window->accelerators_ = nullptr;
  if (window->on_destroyed_) window->on_destroyed_();
}

void GtkAppWindow::on_activated(GObject*, GParamSpec*, gpointer self) {
  auto* window = static_cast<GtkAppWindow*>(self);
  // The property notifies on losing activity as well as on gaining it; only the gain moves the
  // focus.
  if (window->window_ && gtk_window_is_active(window->window_)) window->focus_page();
}

void GtkAppWindow::focus_page() {
  if (!window_ || !views_) return;
  WebKitWebView* shown = views_->current();
  if (!shown) return;
  // The find bar keeps a focus it has; nothing focused, or a page no longer shown (the landing
  // page that handed over, a view that went), gives way to the page shown.
  GtkWidget* focus = gtk_window_get_focus(window_);
  // The focus is normally on a widget inside the bar, such as its entry, hence the ancestor test
  // beside the direct comparison.
  if (focus && find_bar_ &&
      (focus == find_bar_->widget() || gtk_widget_is_ancestor(focus, find_bar_->widget())))
    return;
  if (focus != GTK_WIDGET(shown)) gtk_widget_grab_focus(GTK_WIDGET(shown));
}

// Does nothing for a window that is visible already, not even raise it; set_focus() is the call
// for that.
Result<void> GtkAppWindow::show() {
  if (!window_) return Error{"the window is gone"};
  if (!gtk_widget_get_visible(GTK_WIDGET(window_))) {
    gtk_widget_show_all(GTK_WIDGET(window_));
    present(/*retry=*/false);
  }
  return success();
}

// Success means that the request was made, not that the window has the focus. Unlike show(), it
// presents with retry on.
Result<void> GtkAppWindow::set_focus() {
  if (!window_) return Error{"the window is gone"};
  GtkForegroundTarget target(window_, [this] { present(/*retry=*/true); });
  bring_to_foreground(target);
  return success();
}

void GtkAppWindow::present(bool retry) {
  // The exchange empties the token as it hands it over, so a second call presents without one. If
  // focus_ is gone the token stays where it was.
  if (focus_) focus_->present(std::exchange(activation_token_, std::nullopt), retry);
}

// --- the read-only queries, the maximise toggle and the menu bar. GDK answers in logical pixels;
// the window's scale factor turns them into physical ones.
Result<GdkWindow*> GtkAppWindow::surface() const {
  if (!window_) return Error{"the window is gone"};
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window_));
  // The GdkWindow exists once the widget is realised. Until then the position, size and monitor
  // queries return this error rather than made-up zeros.
  if (!surface) return Error{"the window has not been shown yet"};
  return surface;
}

Result<double> GtkAppWindow::scale_factor() const {
  if (!window_) return Error{"the window is gone"};
  // GTK 3 gives a whole number here, and gives it even before the window is shown.
  return static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(window_)));
}

Result<PhysicalPosition> GtkAppWindow::inner_position() const {
  auto gdk = surface();
  if (!gdk) return gdk.error();
  gint x = 0, y = 0;
  gdk_window_get_origin(*gdk, &x, &y);
  const gint scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  // With a scale factor of 2, an origin of (100, 50) in logical pixels becomes (200, 100).
  return PhysicalPosition{x * scale, y * scale};
}

Result<PhysicalPosition> GtkAppWindow::outer_position() const {
  auto gdk = surface();
  if (!gdk) return gdk.error();
  GdkRectangle frame{};
  // The frame extents take in the window manager's title bar and borders, which the origin used by
  // inner_position() leaves out.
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
  // A theme fixed by the definition wins; the desktop's settings are read just for Theme::system.
  if (theme_ != Theme::system) return theme_;
  GtkSettings* settings = gtk_widget_get_settings(GTK_WIDGET(window_));
  gboolean prefer_dark = FALSE;
  gchar* raw_name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
               &raw_name, nullptr);
  // g_object_get() returns a newly allocated copy of the name, which this pointer takes over. The
  // name may be null, so it is tested before use.
  GCharPtr name(raw_name);
  if (prefer_dark || (name && ends_with_dark(name.get()))) return Theme::dark;
  return Theme::light;
}

Result<bool> GtkAppWindow::is(WindowState state) const {
  if (!window_) return Error{"the window is gone"};
  GtkWidget* widget = GTK_WIDGET(window_);
  GdkWindow* gdk = gtk_widget_get_window(widget);
  // Before the window is realised there are no flags, so fullscreen, minimized, maximized and
  // always_on_top answer false instead of failing.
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
      // Needs both the definition's flag and a window that is resizable now, so the answer can
      // change while the window lives.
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
  // A display that names no monitor for the window is an empty success, apart from the error for a
  // window without a surface.
  if (!monitor) return std::optional<Monitor>();
  return std::optional<Monitor>(describe_monitor(monitor));
}

Result<void> GtkAppWindow::toggle_maximize() {
  auto maximizable = is(WindowState::maximizable);
  if (!maximizable) return maximizable.error();
  // Not checked for an error: is() fails here just when the window is gone, and the call above has
  // ruled that out.
  auto maximized = is(WindowState::maximized);
  // Tested before maximizable, so a window that is maximised can be restored even if it may not be
  // maximised again.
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
  // The old bar goes first in either case, so passing no menu removes the one there is.
  if (menu_bar_) gtk_widget_destroy(std::exchange(menu_bar_, nullptr));
  if (!menu) return success();
  menu_bar_ = gtk_menu_bar_new();
  fill_menu_shell(GTK_MENU_SHELL(menu_bar_), *menu, on_activate, accelerators_);
  // Packed from the start while the page and the other bars are packed from the end, so the menu
  // stands above the origin bar.
  gtk_box_pack_start(content_, menu_bar_, FALSE, FALSE, 0);
  gtk_box_reorder_child(content_, menu_bar_, 0);
  return success();
}

}  // namespace yf::linux_layer
