// Image decoding through the Windows Imaging Component, with the limits of the other platform
// layers: at most 64 MiB of encoded bytes and 16384 pixels on a side, files only.
#pragma once

#include <yf/desktop.hpp>

namespace yf::windows_layer {

class WicImages final : public ImageCodec {
 public:
  Result<RgbaImage> decode(std::span<const std::uint8_t> encoded) const override;
  Result<RgbaImage> decode_file(const std::string& path) const override;
};

}  // namespace yf::windows_layer
