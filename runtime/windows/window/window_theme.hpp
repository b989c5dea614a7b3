// The system's light or dark look for apps, and a window's title bar in it.
#pragma once

#include <windows.h>

namespace yf::windows_layer {

// Windows 10 and later keep the user's app colour mode in the registry; older systems have only
// the light look.
bool system_prefers_dark();

// A WM_SETTINGCHANGE that says the colour mode may have changed.
bool is_colour_mode_change(LPARAM setting);

// The title bar in the dark or the light look, where the system draws a dark one (Windows 10
// 1809 and later); elsewhere the call does nothing.
void apply_title_bar_theme(HWND window, bool dark);

}  // namespace yf::windows_layer
