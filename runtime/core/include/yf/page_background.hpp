// The colour a window shows before its page has painted: the landing page's own background in
// the window's light or dark look, so that opening the window does not flash white in a dark
// theme.
#pragma once

#include <cstdint>

#include <yf/config.hpp>

namespace yf {

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend constexpr bool operator==(const Rgb&, const Rgb&) = default;
};

// The landing page's `--bg` in each of its colour schemes (ui/index.html).
inline constexpr Rgb kLightPageBackground{0xf3, 0xf5, 0xf9};
inline constexpr Rgb kDarkPageBackground{0x0a, 0x0a, 0x0b};

constexpr Rgb page_background(bool dark) {
  return dark ? kDarkPageBackground : kLightPageBackground;
}

}  // namespace yf
