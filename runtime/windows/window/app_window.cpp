#include "window/app_window.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include <yf/foreground.hpp>
#include <yf/page_background.hpp>

#include "desktop/desktop_services.hpp"
#include "support/wide_text.hpp"
#include "window/display_scale.hpp"
#include "window/fatal_failure_dialog.hpp"
#include "window/window_theme.hpp"

namespace yf::windows_layer {
namespace {

DWORD window_style(const WindowDefinition& definition) {
  if (!definition.decorations) return WS_POPUP;
  DWORD style = WS_OVERLAPPEDWINDOW;
  if (!definition.resizable) style &= ~static_cast<DWORD>(WS_THICKFRAME);
  if (!definition.maximizable || !definition.resizable)
    style &= ~static_cast<DWORD>(WS_MAXIMIZEBOX);
  if (!definition.minimizable) style &= ~static_cast<DWORD>(WS_MINIMIZEBOX);
  return style;
}

// The window's size in physical pixels at `dpi` for a client area of the given logical size.
SIZE outer_size_for(LogicalSize inner, DWORD style, UINT dpi) {
  const SIZE client{physical_length(inner.width, dpi), physical_length(inner.height, dpi)};
  return outer_size_for_client(client, style, 0, dpi);
}

// Centred on the monitor's work area, even when it does not fit there.
POINT centred_position(HMONITOR monitor, SIZE outer) {
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  GetMonitorInfoW(monitor, &info);
  const RECT& work = info.rcWork;
  return {work.left + (work.right - work.left - outer.cx) / 2,
          work.top + (work.bottom - work.top - outer.cy) / 2};
}

// The steps of the focus operation on a native window.
class NativeForegroundTarget final : public ForegroundTarget {
 public:
  explicit NativeForegroundTarget(HWND window) : window_(window) {}
  bool hidden() const override { return !IsWindowVisible(window_); }
  bool minimised() const override { return IsIconic(window_); }
  bool is_foreground() const override { return GetForegroundWindow() == window_; }
  bool request_foreground() override { return SetForegroundWindow(window_); }
  void tap_alt_key() override {
    INPUT keys[2]{};
    for (INPUT& key : keys) {
      key.type = INPUT_KEYBOARD;
      key.ki.wVk = VK_LMENU;
      key.ki.wScan = static_cast<WORD>(MapVirtualKeyW(VK_LMENU, MAPVK_VK_TO_VSC));
      key.ki.dwFlags = KEYEVENTF_EXTENDEDKEY;
    }
    keys[1].ki.dwFlags |= KEYEVENTF_KEYUP;
    SendInput(2, keys, sizeof(INPUT));
  }

 private:
  HWND window_;
};

}  // namespace

Result<void> register_app_window_class(HINSTANCE module, HICON icon, HICON small_icon) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = DefWindowProcW;  // each window installs its own procedure
  window_class.hInstance = module;
  window_class.hIcon = icon;
  window_class.hIconSm = small_icon;
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  window_class.lpszClassName = kAppWindowClass;
  if (!RegisterClassExW(&window_class))
    return Error{"cannot register the window class: " + system_message(GetLastError())};
  return success();
}

Win32AppWindow::Win32AppWindow(Key, const WindowDefinition& definition,
                               std::function<void()> on_destroyed)
    : label_(definition.label),
      style_(window_style(definition)),
      inner_size_(definition.inner_size),
      min_inner_size_(definition.min_inner_size),
      theme_(definition.theme),
      on_destroyed_(std::move(on_destroyed)) {}

Result<std::unique_ptr<Win32AppWindow>> Win32AppWindow::create(
    const WindowDefinition& definition, const WebViewSetup& setup, WebViewEngine& engine,
    std::function<void()> on_destroyed, std::function<void(const Error&)> on_view_failed) {
  auto self = std::make_unique<Win32AppWindow>(Key{}, definition, std::move(on_destroyed));
  self->on_view_failed_ = std::move(on_view_failed);
  // A new window comes up on the primary monitor; its size is that monitor's, until the
  // window itself says otherwise below.
  HMONITOR primary = MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY);
  const SIZE outer = outer_size_for(definition.inner_size, self->style_, monitor_dpi(primary));
  const POINT position =
      definition.center ? centred_position(primary, outer) : POINT{CW_USEDEFAULT, CW_USEDEFAULT};
  HMODULE module = GetModuleHandleW(nullptr);
  self->window_.reset(CreateWindowExW(0, kAppWindowClass, widen(definition.title).c_str(),
                                      self->style_, position.x, position.y, outer.cx, outer.cy,
                                      nullptr, nullptr, module, nullptr));
  if (!self->window_)
    return Error{"cannot create the window '" + self->label_ +
                 "': " + system_message(GetLastError())};
  SetWindowLongPtrW(self->handle(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self.get()));
  SetWindowLongPtrW(self->handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure));
  self->size_to_own_density(definition.center);
  // The application icon of the class, also as the window's own icons: that is what the
  // taskbar and other programs ask the window for.
  for (const auto& [kind, index] : {std::pair{ICON_BIG, GCLP_HICON}, {ICON_SMALL, GCLP_HICONSM}})
    SendMessageW(self->handle(), WM_SETICON, kind, GetClassLongPtrW(self->handle(), index));

  self->show_when_ready_ = definition.visible;
  self->show_maximized_ = definition.maximized;
  self->focus_when_ready_ = definition.focus;
  Win32AppWindow* window = self.get();
  EngineViewEvents events{
      [window] { window->on_view_ready(); },
      [window](const Error& error) {
        // The program ends after this: the user learns why before it does.
        show_fatal_failure_dialog(window->handle(), error.message);
        if (window->on_view_failed_) window->on_view_failed_(error);
      },
      [window](bool fullscreen) { window->set_fullscreen(fullscreen); },
      [window](const std::string& address, bool secure) {
        window->on_page_committed(address, secure);
      },
  };
  if (!setup.site_origin.empty()) {
    auto bar = OriginBar::create(self->handle(), std::string(setup.site_origin),
                                 setup.local_scheme ? setup.local_scheme->origin() : std::string(),
                                 [window](const std::string& address) {
                                   if (!window->view_) return;
                                   if (auto opened = window->view_->open_page(address); !opened)
                                     std::fprintf(stderr, "yaofan-community: %s\n",
                                                  opened.error().message.c_str());
                                 });
    if (!bar) {
      self->destroy();
      return bar.error();
    }
    self->origin_bar_ = std::move(bar).value();
  }
  auto view = engine.create_view(self->handle(), definition, setup, std::move(events));
  if (!view) {
    self->destroy();
    return view.error();
  }
  self->view_ = std::move(view).value();
  self->hosted_view_ = HostedWebView(self->label_, self->handle(), self->view_.get());
  self->follow_theme();
  self->lay_out();
  // An engine that is ready at once has asked before its view was kept.
  if (self->view_ready_) self->show_if_asked();
  return self;
}

void Win32AppWindow::size_to_own_density(bool center) {
  // The system made the window before its procedure was installed and held it to the screen's
  // size; it also may have put it on another monitor than the one it was sized for.
  HWND window = handle();
  const SIZE outer = outer_size_for(inner_size_, style_, window_dpi(window));
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  POINT position{};
  if (center)
    position = centred_position(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), outer);
  else
    flags |= SWP_NOMOVE;
  SetWindowPos(window, nullptr, position.x, position.y, outer.cx, outer.cy, flags);
}

// The title bar and the colour under the page in the window's look, which follows the system's
// unless the definition fixes it.
void Win32AppWindow::follow_theme() {
  const bool dark = theme_ == Theme::system ? system_prefers_dark() : theme_ == Theme::dark;
  apply_title_bar_theme(handle(), dark);
  const Rgb colour = page_background(dark);
  background_.reset(CreateSolidBrush(RGB(colour.red, colour.green, colour.blue)));
  if (view_) view_->set_background(colour);
  InvalidateRect(handle(), nullptr, TRUE);
}

void Win32AppWindow::set_fullscreen(bool fullscreen) {
  if (!alive()) return;
  if (fullscreen)
    fullscreen_.enter(handle());
  else
    fullscreen_.leave(handle());
}

void Win32AppWindow::lay_out() {
  if (!alive() || !view_) return;
  RECT client{};
  GetClientRect(handle(), &client);
  view_->fit(origin_bar_ ? origin_bar_->place(client, window_dpi(handle()), fullscreen_.active())
                         : client);
}

void Win32AppWindow::on_page_committed(const std::string& address, bool secure) {
  if (origin_bar_ && origin_bar_->committed(address, secure)) lay_out();
}

void Win32AppWindow::on_view_ready() {
  view_ready_ = true;
  if (view_) show_if_asked();
}

void Win32AppWindow::show_if_asked() {
  if (!alive() || !show_when_ready_) return;
  ShowWindow(handle(), show_maximized_ ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
  if (focus_when_ready_) {
    NativeForegroundTarget target(handle());
    bring_to_foreground(target);
  }
}

Result<void> Win32AppWindow::show() {
  // A window whose web view is still being made is shown once it exists.
  if (!view_ready_) {
    show_when_ready_ = true;
    return success();
  }
  // A visible window is left exactly as it is: not moved, resized or restored.
  if (alive() && !IsWindowVisible(handle())) ShowWindow(handle(), SW_SHOW);
  return success();
}

Result<void> Win32AppWindow::set_focus() {
  if (!alive()) return success();
  if (!view_ready_) {
    focus_when_ready_ = true;
    return success();
  }
  NativeForegroundTarget target(handle());
  bring_to_foreground(target);
  return success();
}

LRESULT CALLBACK Win32AppWindow::procedure(HWND window, UINT message, WPARAM wparam,
                                           LPARAM lparam) {
  auto* self = reinterpret_cast<Win32AppWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return DefWindowProcW(window, message, wparam, lparam);
  return self->handle_message(message, wparam, lparam);
}

LRESULT Win32AppWindow::handle_message(UINT message, WPARAM wparam, LPARAM lparam) {
  HWND window = handle();
  switch (message) {
    case WM_GETMINMAXINFO: {
      // In physical pixels at the window's current density, which follows its monitor.
      auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
      const UINT dpi = window_dpi(window);
      if (min_inner_size_) {
        const SIZE least = outer_size_for(*min_inner_size_, style_, dpi);
        limits->ptMinTrackSize = {least.cx, least.cy};
      }
      // No upper limit below the opening size: a window opens at its size even on a smaller
      // screen, where the system's limit would shrink it.
      const SIZE opening = outer_size_for(inner_size_, style_, dpi);
      limits->ptMaxTrackSize.x = std::max(limits->ptMaxTrackSize.x, opening.cx);
      limits->ptMaxTrackSize.y = std::max(limits->ptMaxTrackSize.y, opening.cy);
      return 0;
    }
    case kDpiChangedMessage: {
      // Moved to a monitor of another density, or its scale changed: the system suggests the
      // rectangle that keeps the window's logical size there.
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(window, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE:
      if (!view_) return 0;
      // A minimised window's page stops painting; it paints again once the window is back.
      if (wparam == SIZE_MINIMIZED) {
        minimised_ = true;
        view_->set_visible(false);
        return 0;
      }
      if (std::exchange(minimised_, false)) view_->set_visible(true);
      lay_out();
      return 0;
    case WM_SETFOCUS:
      // Activation (start, Alt+Tab, restore, the tray, a second launch) gives the window the
      // focus; the keys are meant for the page.
      if (view_) view_->focus();
      return 0;
    case WM_MOVE:
    case WM_MOVING:
      if (view_) view_->window_moved();
      return DefWindowProcW(window, message, wparam, lparam);
    case WM_SETTINGCHANGE:
      if (theme_ == Theme::system && is_colour_mode_change(lparam)) follow_theme();
      return DefWindowProcW(window, message, wparam, lparam);
    case WM_ERASEBKGND:
      if (background_) {
        RECT client{};
        GetClientRect(window, &client);
        FillRect(reinterpret_cast<HDC>(wparam), &client, background_.get());
        return 1;
      }
      return DefWindowProcW(window, message, wparam, lparam);
    case WM_COMMAND:
      // Menu-bar choices (no accelerators send commands to this window), and the origin bar's
      // button.
      if (origin_bar_ && origin_bar_->command(wparam, lparam)) return 0;
      if (HIWORD(wparam) == 0 && lparam == 0 && menu_bar_) {
        if (auto id = menu_bar_->entry(LOWORD(wparam)); id && on_menu_) on_menu_(*id);
        return 0;
      }
      return DefWindowProcW(window, message, wparam, lparam);
    case WM_NCDESTROY: {
      // The system has destroyed the window (closed by the user, or destroy()): let go of the
      // handle without destroying it again, then tell the platform.
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      hosted_view_ = HostedWebView(label_, nullptr);
      view_.reset();
      window_.release();
      const LRESULT result = DefWindowProcW(window, message, wparam, lparam);
      if (on_destroyed_) on_destroyed_();
      return result;
    }
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

namespace {

constexpr std::string_view kGone = "the window is gone";

PhysicalSize size_of(const RECT& rect) {
  return {static_cast<std::uint32_t>(rect.right - rect.left),
          static_cast<std::uint32_t>(rect.bottom - rect.top)};
}

}  // namespace

Result<double> Win32AppWindow::scale_factor() const {
  if (!alive()) return Error{std::string(kGone)};
  return scale_factor_of(window_dpi(handle()));
}

Result<PhysicalPosition> Win32AppWindow::inner_position() const {
  if (!alive()) return Error{std::string(kGone)};
  POINT origin{0, 0};
  ClientToScreen(handle(), &origin);
  return PhysicalPosition{origin.x, origin.y};
}

Result<PhysicalPosition> Win32AppWindow::outer_position() const {
  if (!alive()) return Error{std::string(kGone)};
  RECT frame{};
  GetWindowRect(handle(), &frame);
  return PhysicalPosition{frame.left, frame.top};
}

Result<PhysicalSize> Win32AppWindow::inner_size() const {
  if (!alive()) return Error{std::string(kGone)};
  RECT client{};
  GetClientRect(handle(), &client);
  return size_of(client);
}

Result<PhysicalSize> Win32AppWindow::outer_size() const {
  if (!alive()) return Error{std::string(kGone)};
  RECT frame{};
  GetWindowRect(handle(), &frame);
  return size_of(frame);
}

Result<std::string> Win32AppWindow::title() const {
  if (!alive()) return Error{std::string(kGone)};
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(handle())) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      GetWindowTextW(handle(), text.data(), static_cast<int>(text.size()))));
  return narrow(text);
}

Result<Theme> Win32AppWindow::theme() const {
  if (!alive()) return Error{std::string(kGone)};
  if (theme_ != Theme::system) return theme_;
  return system_prefers_dark() ? Theme::dark : Theme::light;
}

Result<bool> Win32AppWindow::is(WindowState state) const {
  if (!alive()) return Error{std::string(kGone)};
  HWND window = handle();
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
  const auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
  switch (state) {
    case WindowState::fullscreen: {
      // Borderless and covering its whole monitor.
      const auto monitor = describe_monitor(MonitorFromWindow(window, MONITOR_DEFAULTTONULL));
      RECT frame{};
      GetWindowRect(window, &frame);
      return monitor && !(style & WS_CAPTION) && frame.left == monitor->position.x &&
             frame.top == monitor->position.y && size_of(frame) == monitor->size;
    }
    case WindowState::minimized:
      return static_cast<bool>(IsIconic(window));
    case WindowState::maximized:
      return static_cast<bool>(IsZoomed(window));
    case WindowState::focused:
      return GetForegroundWindow() == window;
    case WindowState::decorated:
      return (style & WS_CAPTION) == WS_CAPTION;
    case WindowState::resizable:
      return (style & WS_THICKFRAME) != 0;
    case WindowState::maximizable:
      return (style & WS_MAXIMIZEBOX) != 0;
    case WindowState::minimizable:
      return (style & WS_MINIMIZEBOX) != 0;
    case WindowState::closable: {
      HMENU system_menu = GetSystemMenu(window, FALSE);
      return system_menu && !(GetMenuState(system_menu, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED);
    }
    case WindowState::visible:
      return static_cast<bool>(IsWindowVisible(window));
    case WindowState::enabled:
      return static_cast<bool>(IsWindowEnabled(window));
    case WindowState::always_on_top:
      return (ex_style & WS_EX_TOPMOST) != 0;
  }
  return Error{"unknown window state"};
}

Result<std::optional<Monitor>> Win32AppWindow::current_monitor() const {
  if (!alive()) return Error{std::string(kGone)};
  return describe_monitor(MonitorFromWindow(handle(), MONITOR_DEFAULTTONULL));
}

Result<void> Win32AppWindow::toggle_maximize() {
  if (!alive()) return Error{std::string(kGone)};
  ShowWindow(handle(), IsZoomed(handle()) ? SW_RESTORE : SW_MAXIMIZE);
  return success();
}

Result<void> Win32AppWindow::set_menu(std::optional<MenuTree> menu, MenuActivation on_activate) {
  if (!alive()) return Error{std::string(kGone)};
  std::optional<NativeMenu> bar;
  if (menu) {
    auto built = build_native_menu(*menu, MenuKind::bar);
    if (!built) return built.error();
    bar = std::move(built).value();
  }
  if (!SetMenu(handle(), bar ? bar->menu.get() : nullptr))
    return Error{"cannot set the window's menu: " + system_message(GetLastError())};
  // The old bar is no longer attached, so destroying it with its owner is safe.
  menu_bar_ = std::move(bar);
  on_menu_ = std::move(on_activate);
  DrawMenuBar(handle());
  return success();
}

Result<PhysicalPosition> HostedWebView::position() const {
  if (!IsWindow(host_)) return Error{"the web view is gone"};
  return PhysicalPosition{0, 0};
}

Result<PhysicalSize> HostedWebView::size() const {
  if (!IsWindow(host_)) return Error{"the web view is gone"};
  RECT client{};
  GetClientRect(host_, &client);
  return size_of(client);
}

Result<void> HostedWebView::toggle_inspector() {
  // Where the build has the engine's developer tools, they open with F12 instead.
  return Error{"the web inspector cannot be opened by a command on Windows"};
}

Result<void> HostedWebView::run_editing_command(EditingCommand command) {
  if (!IsWindow(host_) || !engine_view_) return Error{"the web view is gone"};
  return engine_view_->run_editing_command(command);
}

}  // namespace yf::windows_layer
