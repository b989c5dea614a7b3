// Image decoding through gdk-pixbuf, and the way back from RGBA to a pixbuf for menus and trays.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <yf/desktop.hpp>

#include "support/gobject_ptr.hpp"

namespace yf::linux_layer {

class PixbufImages final : public ImageCodec {
 public:
  Result<RgbaImage> decode(std::span<const std::uint8_t> encoded) const override;
  Result<RgbaImage> decode_file(const std::string& path) const override;
};

GObjectPtr<GdkPixbuf> to_pixbuf(const RgbaImage& image);

}  // namespace yf::linux_layer
