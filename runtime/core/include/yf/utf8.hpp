// UTF-8 validation shared by everything that turns received bytes into text (request paths,
// hand-off payloads).
#pragma once

#include <string>
#include <string_view>

namespace yf {

// Returns the bytes as valid UTF-8. Each maximal subpart of an ill-formed sequence (the longest
// prefix of a well-formed sequence, or a single byte that can start none) becomes one U+FFFD.
// Overlong forms, surrogates and code points above U+10FFFF are ill-formed.
std::string sanitize_utf8(std::string_view bytes);

}  // namespace yf
