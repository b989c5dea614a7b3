/*
 * Reads the user's light or dark choice for apps, recognises the broadcast that may announce a new
 * one, and gives a title bar the look its caller passes. The functions share no state.
 */
#include "window/window_theme.hpp"

#include <dwmapi.h>

#include <string_view>

namespace yf::windows_layer {
namespace {

// DWMWA_USE_IMMERSIVE_DARK_MODE, named so from Windows 10 20H1; builds 1809 to 1909 know the
// same attribute under the number before it.
constexpr DWORD kDarkModeAttribute = 20;
constexpr DWORD kDarkModeAttributeBefore20H1 = 19;

}  // namespace

bool system_prefers_dark() {
  DWORD light = 1;
  DWORD size = sizeof(light);
  const LSTATUS read = RegGetValueW(
      HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
      L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
  // A failed read, as when the value is missing, counts as light.
  return read == ERROR_SUCCESS && light == 0;
}

bool is_colour_mode_change(LPARAM setting) {
  const auto* name = reinterpret_cast<const wchar_t*>(setting);
  // The pointer may be null, which a wstring_view must not be built from.
  return name && std::wstring_view(name) == L"ImmersiveColorSet";
}

void apply_title_bar_theme(HWND window, bool dark) {
  const BOOL value = dark ? TRUE : FALSE;
  // Builds that refuse the newer number get the same value under the older one.
  if (FAILED(DwmSetWindowAttribute(window, kDarkModeAttribute, &value, sizeof(value))))
    DwmSetWindowAttribute(window, kDarkModeAttributeBefore20H1, &value, sizeof(value));
}

}  // namespace yf::windows_layer
