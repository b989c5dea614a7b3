// A decoded image: 8-bit RGBA pixels, row after row, without padding.
#pragma once

#include <cstdint>
#include <vector>

namespace yf {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};

}  // namespace yf
