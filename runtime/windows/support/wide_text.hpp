// Text at the Windows API boundary: UTF-16 there, UTF-8 everywhere else.
#pragma once

#include <string>
#include <string_view>

#include <windows.h>

#include <yf/utf8.hpp>

namespace yf::windows_layer {

// Invalid UTF-8 becomes U+FFFD.
inline std::wstring widen(std::string_view utf8) {
  const std::u16string text = utf16_from_utf8(utf8);
  return {text.begin(), text.end()};
}

// Unpaired surrogates become U+FFFD.
inline std::string narrow(std::wstring_view utf16) {
  return utf8_from_utf16(std::u16string(utf16.begin(), utf16.end()));
}

// The system's message for an error code, without its line break.
std::string system_message(DWORD error);

}  // namespace yf::windows_layer
