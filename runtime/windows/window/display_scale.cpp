/*
 * Looks up the newer density calls by name at run time and steps down to older ones where a call
 * is missing or fails. A window's density is asked of the window, then of its nearest monitor,
 * then of the screen's device context, and kStandardDpi ends the chain, so a query never yields 0.
 * Nothing is cached: the lookups are repeated on every query.
 */
#include "window/display_scale.hpp"

#include "support/unique_handle.hpp"

namespace yf::windows_layer {
namespace {

using GetDpiForWindowCall = UINT(WINAPI*)(HWND);
using AdjustWindowRectExForDpiCall = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
using GetDpiForMonitorCall = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
using SetProcessDpiAwarenessContextCall = BOOL(WINAPI*)(HANDLE);
using SetProcessDpiAwarenessCall = HRESULT(WINAPI*)(int);
constexpr int kEffectiveDpi = 0;  // the density the user chose for the monitor
constexpr int kProcessPerMonitorAware = 2;
// The awareness contexts are pseudo-handles with fixed values.
const HANDLE kPerMonitorAwareV2 = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4));
const HANDLE kPerMonitorAware = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-3));

// Nothing checks `Call` against the export, so it must match the function's real prototype. Null
// stands for a missing module or export, and callers test for it.
template <typename Call>
Call look_up(HMODULE module, const char* name) {
  if (!module) return nullptr;
  return reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The layer imports from user32, so it is loaded whenever this code runs.
HMODULE user32() {
  // This adds no reference to the module, so the handle must not be freed.
  return GetModuleHandleW(L"user32.dll");
}

// Only the system folder: the library is the system's or absent (before Windows 8.1).
UniqueModule load_shcore() {
  return UniqueModule(LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
}

}  // namespace

bool become_per_monitor_aware() {
  // A system that has the call but not the v2 context refuses it, and the older context is tried
  // next.
  if (const auto set_context =
          look_up<SetProcessDpiAwarenessContextCall>(user32(), "SetProcessDpiAwarenessContext"))
    if (set_context(kPerMonitorAwareV2) || set_context(kPerMonitorAware)) return true;
  // The looked-up pointer is good only while the library is loaded, so the handle stays in scope
  // past the call.
  const UniqueModule shcore = load_shcore();
  if (const auto set_awareness =
          look_up<SetProcessDpiAwarenessCall>(shcore.get(), "SetProcessDpiAwareness"))
    if (SUCCEEDED(set_awareness(kProcessPerMonitorAware))) return true;
  return SetProcessDPIAware() != FALSE;
}

UINT system_dpi() {
  HDC screen = GetDC(nullptr);
  if (!screen) return kStandardDpi;
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : kStandardDpi;
}

UINT monitor_dpi(HMONITOR monitor) {
  const UniqueModule shcore = load_shcore();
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
  // The frame pushes left and top below zero, hence the differences: a client of 800 x 600 with 8
  // pixels at the sides and bottom and 31 on top becomes (-8, -31, 808, 608), so 816 x 639.
  if (!adjust || !adjust(&rect, style, FALSE, ex_style, dpi))
    AdjustWindowRectEx(&rect, style, FALSE, ex_style);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace yf::windows_layer
