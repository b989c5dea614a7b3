#include "window/popup_window.hpp"

#include <cmath>
#include <utility>

#include <yf/popup_windows.hpp>

#include "support/wide_text.hpp"
#include "window/display_scale.hpp"

namespace yf::windows_layer {
namespace {

constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;

// The core places popups in logical pixels; the windows of a per-monitor aware process are
// measured in physical ones.
ScreenRect logical(const RECT& rect, double scale) {
  return {static_cast<int>(std::lround(rect.left / scale)),
          static_cast<int>(std::lround(rect.top / scale)),
          static_cast<int>(std::lround((rect.right - rect.left) / scale)),
          static_cast<int>(std::lround((rect.bottom - rect.top) / scale))};
}

LONG physical(int length, double scale) {
  return static_cast<LONG>(std::lround(length * scale));
}

// The popup's class, with the application's icons taken from its owner's class.
Result<void> register_class(HWND owner) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = DefWindowProcW;  // each window installs its own procedure
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.hIcon = reinterpret_cast<HICON>(GetClassLongPtrW(owner, GCLP_HICON));
  window_class.hIconSm = reinterpret_cast<HICON>(GetClassLongPtrW(owner, GCLP_HICONSM));
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  window_class.lpszClassName = kPopupWindowClass;
  if (!RegisterClassExW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    return Error{"cannot register the popup window class: " + system_message(GetLastError())};
  return success();
}

// Where the window goes, in physical pixels: the page's area as asked plus the frame, placed by
// the core's rule over the owner within the owner's monitor's work area.
RECT placement(HWND owner, SIZE asked) {
  const UINT dpi = window_dpi(owner);
  const double scale = scale_factor_of(dpi);
  RECT owner_rect{};
  GetWindowRect(owner, &owner_rect);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoW(MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &monitor);
  const SIZE frame = outer_size_for_client({0, 0}, kStyle, 0, dpi);
  // The page's length plus the frame: exact in physical pixels, rounded in logical ones.
  const auto outer = [&](LONG page, LONG frame_length) {
    return page > 0 ? physical_length(page, dpi) + frame_length : 0;
  };
  const LONG width = outer(asked.cx, frame.cx), height = outer(asked.cy, frame.cy);
  const ScreenRect placed = place_popup(static_cast<int>(std::lround(width / scale)),
                                        static_cast<int>(std::lround(height / scale)),
                                        logical(owner_rect, scale), logical(monitor.rcWork, scale));
  // Where the rule kept the page's size, the window gets it to the pixel.
  const auto length = [&](int logical_length, LONG exact) {
    return exact > 0 && logical_length == std::lround(exact / scale)
               ? exact
               : physical(logical_length, scale);
  };
  const LONG left = physical(placed.x, scale), top = physical(placed.y, scale);
  return {left, top, left + length(placed.width, width), top + length(placed.height, height)};
}

}  // namespace

Result<std::unique_ptr<PopupWindow>> PopupWindow::create(HWND owner, SIZE asked,
                                                         PopupWindowEvents events) {
  if (auto registered = register_class(owner); !registered) return registered.error();
  std::unique_ptr<PopupWindow> self(new PopupWindow(std::move(events)));  // NOLINT: private
  const RECT placed = placement(owner, asked);
  self->window_.reset(CreateWindowExW(0, kPopupWindowClass, L"", kStyle, placed.left, placed.top,
                                      placed.right - placed.left, placed.bottom - placed.top, owner,
                                      nullptr, GetModuleHandleW(nullptr), nullptr));
  if (!self->window_)
    return Error{"cannot create a popup window: " + system_message(GetLastError())};
  SetWindowLongPtrW(self->handle(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self.get()));
  SetWindowLongPtrW(self->handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure));
  return self;
}

PopupWindow::~PopupWindow() {
  if (window_) SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
}

RECT PopupWindow::client_area() const {
  RECT client{};
  if (window_) GetClientRect(window_.get(), &client);
  return client;
}

void PopupWindow::set_title(const std::string& title) {
  if (window_) SetWindowTextW(window_.get(), widen(title).c_str());
}

void PopupWindow::show() {
  if (!window_) return;
  ShowWindow(window_.get(), SW_SHOWNORMAL);
  SetForegroundWindow(window_.get());
}

LRESULT CALLBACK PopupWindow::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* self = reinterpret_cast<PopupWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return DefWindowProcW(window, message, wparam, lparam);
  switch (message) {
    case WM_SIZE:
      if (wparam != SIZE_MINIMIZED && self->events_.resized)
        self->events_.resized(self->client_area());
      return 0;
    case WM_SETFOCUS:
      if (self->events_.focused) self->events_.focused();
      return 0;
    case WM_MOVE:
      if (self->events_.moved) self->events_.moved();
      return 0;
    case WM_CLOSE:
      // The popup goes on a later turn, with its web view; the window goes with it.
      if (self->events_.close_asked) self->events_.close_asked();
      return 0;
    case WM_NCDESTROY:
      // Destroyed with its owner (the client quits): the handle is no longer ours to destroy.
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      self->window_.release();
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace yf::windows_layer
