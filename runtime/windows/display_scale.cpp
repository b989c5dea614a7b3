#include "display_scale.hpp"

#include "unique_handle.hpp"

namespace yf::windows_layer {
namespace {

using GetDpiForWindowCall = UINT(WINAPI*)(HWND);
using AdjustWindowRectExForDpiCall = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
using GetDpiForMonitorCall = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
constexpr int kEffectiveDpi = 0;  // the density the user chose for the monitor

template <typename Call>
Call look_up(HMODULE module, const char* name) {
  if (!module) return nullptr;
  return reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The layer imports from user32, so it is loaded whenever this code runs.
HMODULE user32() {
  return GetModuleHandleW(L"user32.dll");
}

}  // namespace

UINT system_dpi() {
  HDC screen = GetDC(nullptr);
  if (!screen) return kStandardDpi;
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : kStandardDpi;
}

UINT monitor_dpi(HMONITOR monitor) {
  // Only the system folder: the library is the system's or absent (before Windows 8.1).
  const UniqueModule shcore(LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
  const auto get_dpi = look_up<GetDpiForMonitorCall>(shcore.get(), "GetDpiForMonitor");
  UINT dpi_x = 0;
  UINT dpi_y = 0;
  if (monitor && get_dpi && SUCCEEDED(get_dpi(monitor, kEffectiveDpi, &dpi_x, &dpi_y)) && dpi_x > 0)
    return dpi_x;
  return system_dpi();
}

UINT window_dpi(HWND window) {
  if (const auto get_dpi = look_up<GetDpiForWindowCall>(user32(), "GetDpiForWindow"))
    if (const UINT dpi = get_dpi(window); dpi > 0) return dpi;
  return monitor_dpi(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
}

SIZE outer_size_for_client(SIZE client, DWORD style, DWORD ex_style, UINT dpi) {
  RECT rect{0, 0, client.cx, client.cy};
  const auto adjust = look_up<AdjustWindowRectExForDpiCall>(user32(), "AdjustWindowRectExForDpi");
  if (!adjust || !adjust(&rect, style, FALSE, ex_style, dpi))
    AdjustWindowRectEx(&rect, style, FALSE, ex_style);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace yf::windows_layer
