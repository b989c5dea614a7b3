// Icons made from the core's RGBA images.
#pragma once

#include <yf/image.hpp>
#include <yf/result.hpp>

#include "support/unique_handle.hpp"

namespace yf::windows_layer {

// A 32-bit icon with the image's alpha channel.
Result<UniqueIcon> icon_from_rgba(const RgbaImage& image);

}  // namespace yf::windows_layer
