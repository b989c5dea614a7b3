/*
 * Swaps a window's frame for a borderless popup over its nearest monitor and later puts the saved
 * style and placement back. The saved state doubles as the mode flag, so a repeated enter or leave
 * does nothing.
 */
#include "window/fullscreen.hpp"

namespace yf::windows_layer {

void FullscreenPlacement::enter(HWND window) {
  if (saved_) return;
  Saved saved;
  saved.placement.length = sizeof(saved.placement);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  // Both queries come before any change, so a failure leaves the window as it was.
  if (!GetWindowPlacement(window, &saved.placement) ||
      !GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor))
    return;
  saved.style = GetWindowLongPtrW(window, GWL_STYLE);
  // Set before the calls below, which send messages to the window at once: their handlers already
  // see active() as true.
  saved_ = saved;
  SetWindowLongPtrW(window, GWL_STYLE,
                    (saved.style & ~static_cast<LONG_PTR>(WS_OVERLAPPEDWINDOW)) | WS_POPUP);
  const RECT& area = monitor.rcMonitor;
  SetWindowPos(window, HWND_TOP, area.left, area.top, area.right - area.left,
               area.bottom - area.top, SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
}

void FullscreenPlacement::leave(HWND window) {
  if (!saved_) return;
  const Saved saved = *std::exchange(saved_, std::nullopt);
  SetWindowLongPtrW(window, GWL_STYLE, saved.style);
  // The frame first, so that the placement is restored with the frame it was taken with.
  SetWindowPos(window, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
  SetWindowPlacement(window, &saved.placement);
}

}  // namespace yf::windows_layer
