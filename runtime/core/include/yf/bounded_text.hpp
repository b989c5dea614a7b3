// Texts that a page gives to a message box, bounded before a toolkit lays them out: a box shows
// what a person can read, however much the page sent.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace yf {

struct TextBounds {
  std::size_t bytes;
  std::size_t lines;
};

inline constexpr TextBounds kMessageTextBounds{4096, 40};
inline constexpr TextBounds kLabelTextBounds{200, 1};

// Valid UTF-8 of at most `bounds.bytes` bytes (plus the ellipsis) and `bounds.lines` lines; a
// text that was cut ends with "…".
std::string bounded_text(std::string_view text, TextBounds bounds);

}  // namespace yf
