#include "app_window.hpp"

#include <cmath>
#include <utility>

#include <yf/foreground.hpp>

#include "wide_text.hpp"

namespace yf::windows_layer {
namespace {

// Without decorations the other flags of the definition have no effect on the style. Otherwise
// bits are taken away from the full overlapped style.
DWORD window_style(const WindowDefinition& definition) {
  if (!definition.decorations) return WS_POPUP;
  DWORD style = WS_OVERLAPPEDWINDOW;
  if (!definition.resizable) style &= ~static_cast<DWORD>(WS_THICKFRAME);
  // A window that cannot be resized loses its maximise box too, even if the definition allows
  // maximising.
  if (!definition.maximizable || !definition.resizable)
    style &= ~static_cast<DWORD>(WS_MAXIMIZEBOX);
  if (!definition.minimizable) style &= ~static_cast<DWORD>(WS_MINIMIZEBOX);
  return style;
}

// The outer size of a window whose client area has the given logical size. The process declares
// no display-scaling awareness, so the system scales it: logical pixels are its pixels.
SIZE outer_size(LogicalSize inner, DWORD style) {
  RECT rect{0, 0, static_cast<LONG>(std::lround(inner.width)),
            static_cast<LONG>(std::lround(inner.height))};
  AdjustWindowRectEx(&rect, style, FALSE, 0);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

// Centred on the primary screen's work area, even when it does not fit there.
POINT centred_position(SIZE outer) {
  // With a work area of 1920 by 1040 at the origin, an 800 by 600 window goes to (560, 220). One
  // 2000 wide gets x = -40, so it sticks out equally on both sides.
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoW(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& work = monitor.rcWork;
  return {work.left + (work.right - work.left - outer.cx) / 2,
          work.top + (work.bottom - work.top - outer.cy) / 2};
}

// The steps of the focus operation on a native window.
class NativeForegroundTarget final : public ForegroundTarget {
 public:
  // The handle is only borrowed; set_focus makes a target for the length of one call.
  explicit NativeForegroundTarget(HWND window) : window_(window) {}
  bool hidden() const override { return !IsWindowVisible(window_); }
  bool minimised() const override { return IsIconic(window_); }
  bool is_foreground() const override { return GetForegroundWindow() == window_; }
  bool request_foreground() override { return SetForegroundWindow(window_); }
  // Windows restricts which process may take the foreground, and having produced the latest input
  // is one of the things that permits it. The tap supplies such input.
  void tap_alt_key() override {
    INPUT keys[2]{};
    for (INPUT& key : keys) {
      key.type = INPUT_KEYBOARD;
      key.ki.wVk = VK_LMENU;
      key.ki.wScan = static_cast<WORD>(MapVirtualKeyW(VK_LMENU, MAPVK_VK_TO_VSC));
      key.ki.dwFlags = KEYEVENTF_EXTENDEDKEY;
    }
    // The second entry is the same key going up. Both go in one SendInput call, so no other input
    // can come between them and Alt is not left pressed.
    keys[1].ki.dwFlags |= KEYEVENTF_KEYUP;
    SendInput(2, keys, sizeof(INPUT));
  }

 private:
  HWND window_;
};

}  // namespace

// Must have succeeded before the first window is created, since CreateWindowExW finds the class by
// kAppWindowClass. Registering the same class a second time fails and is reported as an error.
Result<void> register_app_window_class(HINSTANCE module, HICON icon, HICON small_icon) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = DefWindowProcW;  // each window installs its own procedure
  window_class.hInstance = module;
  window_class.hIcon = icon;
  window_class.hIconSm = small_icon;
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // A system colour used as a class brush must be passed as its index plus one, so that index zero
  // is not taken for no brush.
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
      on_destroyed_(std::move(on_destroyed)) {
  if (definition.min_inner_size) min_outer_size_ = outer_size(*definition.min_inner_size, style_);
}

Result<std::unique_ptr<Win32AppWindow>> Win32AppWindow::create(const WindowDefinition& definition,
                                                               const WebViewSetup& setup,
                                                               WebViewEngine& engine,
                                                               std::function<void()> on_destroyed) {
  auto self = std::make_unique<Win32AppWindow>(Key{}, definition, std::move(on_destroyed));
  const SIZE outer = outer_size(definition.inner_size, self->style_);
  const POINT position =
      definition.center ? centred_position(outer) : POINT{CW_USEDEFAULT, CW_USEDEFAULT};
  HMODULE module = GetModuleHandleW(nullptr);
  self->window_.reset(CreateWindowExW(0, kAppWindowClass, widen(definition.title).c_str(),
                                      self->style_, position.x, position.y, outer.cx, outer.cy,
                                      nullptr, nullptr, module, nullptr));
  if (!self->window_)
    return Error{"cannot create the window '" + self->label_ +
                 "': " + system_message(GetLastError())};
  SetWindowLongPtrW(self->handle(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self.get()));
  SetWindowLongPtrW(self->handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure));
  // The application icon of the class, also as the window's own icons: that is what the
  // taskbar and other programs ask the window for.
  for (const auto& [kind, index] : {std::pair{ICON_BIG, GCLP_HICON}, {ICON_SMALL, GCLP_HICONSM}})
    SendMessageW(self->handle(), WM_SETICON, kind, GetClassLongPtrW(self->handle(), index));

  auto view = engine.create_view(self->handle(), definition, setup);
  if (!view) {
    self->destroy();
    return view.error();
  }
  self->view_ = std::move(view).value();
  RECT client{};
  GetClientRect(self->handle(), &client);
  self->view_->fit(client);

  if (definition.visible) {
    ShowWindow(self->handle(), definition.maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    if (definition.focus) SetForegroundWindow(self->handle());
  }
  return self;
}

Result<void> Win32AppWindow::show() {
  // A visible window is left exactly as it is: not moved, resized or restored.
  if (alive() && !IsWindowVisible(handle())) ShowWindow(handle(), SW_SHOW);
  return success();
}

Result<void> Win32AppWindow::set_focus() {
  if (!alive()) return success();
  NativeForegroundTarget target(handle());
  bring_to_foreground(target);
  return success();
}

LRESULT CALLBACK Win32AppWindow::procedure(HWND window, UINT message, WPARAM wparam,
                                           LPARAM lparam) {
  auto* self = reinterpret_cast<Win32AppWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // The pointer is zero again after WM_NCDESTROY, so later messages no longer touch the object.
  if (!self) return DefWindowProcW(window, message, wparam, lparam);
  return self->handle_message(message, wparam, lparam);
}

LRESULT Win32AppWindow::handle_message(UINT message, WPARAM wparam, LPARAM lparam) {
  HWND window = handle();
  switch (message) {
    case WM_GETMINMAXINFO: {
      auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
      if (min_outer_size_.cx > 0) limits->ptMinTrackSize = {min_outer_size_.cx, min_outer_size_.cy};
      return 0;
    }
    case WM_SIZE:
      if (view_ && wparam != SIZE_MINIMIZED) {
        RECT client{};
        GetClientRect(window, &client);
        view_->fit(client);
      }
      return 0;
    case WM_NCDESTROY: {
      // The system has destroyed the window (closed by the user, or destroy()): let go of the
      // handle without destroying it again, then tell the platform.
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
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

}  // namespace yf::windows_layer
