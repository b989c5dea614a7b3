// The display density of the process's windows and monitors, in dots per inch (96 is 100 %).
// The process declares itself per-monitor aware before its first window, so the system neither
// scales its windows nor hides the density from it. The calls that answer per window or per
// monitor are newer than Windows 6.0, which the executable runs on: they are looked up when
// needed, never imported, and the system's one density answers where they are missing.
#pragma once

#include <windows.h>

namespace yf::windows_layer {

inline constexpr UINT kStandardDpi = 96;
// WM_DPICHANGED, which the headers of the targeted Windows version do not declare.
inline constexpr UINT kDpiChangedMessage = 0x02E0;

// Physical pixels for a length in logical pixels (1/96 inch) at `dpi`, to the nearest pixel.
constexpr LONG physical_length(double logical, UINT dpi) {
  const double pixels = logical * dpi / kStandardDpi;
  return static_cast<LONG>(pixels < 0 ? pixels - 0.5 : pixels + 0.5);
}

constexpr double scale_factor_of(UINT dpi) {
  return static_cast<double>(dpi) / kStandardDpi;
}

// Makes the process aware of each monitor's density (per-monitor v2 from Windows 10 1703, per
// monitor from Windows 8.1, the system's one density before). Must run before the process's
// first window; false when the system took none of them.
bool become_per_monitor_aware();

// The density the system gives every monitor where it knows no other (Windows before 8.1).
UINT system_dpi();
// The monitor's own density (Windows 8.1 and later), otherwise the system's.
UINT monitor_dpi(HMONITOR monitor);
// The window's density (Windows 10 1607 and later), otherwise its monitor's.
UINT window_dpi(HWND window);
// The outer size of a window of that style and no menu whose client area is `client` at `dpi`,
// with the frame's metrics at that density where the system has them (Windows 10 1607 and
// later), otherwise at the system's.
SIZE outer_size_for_client(SIZE client, DWORD style, DWORD ex_style, UINT dpi);

}  // namespace yf::windows_layer
