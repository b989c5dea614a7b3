// UTF-8 validation shared by everything that turns received bytes into text (request paths,
// hand-off payloads), and conversion from and to the UTF-16 text of the Windows API.
#pragma once

#include <string>
#include <string_view>

namespace yf {

// Returns the bytes as valid UTF-8. Each maximal subpart of an ill-formed sequence (the longest
// prefix of a well-formed sequence, or a single byte that can start none) becomes one U+FFFD.
// Overlong forms, surrogates and code points above U+10FFFF are ill-formed.
std::string sanitize_utf8(std::string_view bytes);

// UTF-16 text as UTF-8. Each unpaired surrogate becomes one U+FFFD.
std::string utf8_from_utf16(std::u16string_view text);

// UTF-8 text as UTF-16; invalid sequences become U+FFFD first, as in sanitize_utf8.
std::u16string utf16_from_utf8(std::string_view text);

}  // namespace yf
