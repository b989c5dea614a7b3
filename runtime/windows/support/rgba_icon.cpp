#include "support/rgba_icon.hpp"

#include <cstdint>
#include <vector>

#include "support/wide_text.hpp"

namespace yf::windows_layer {

Result<UniqueIcon> icon_from_rgba(const RgbaImage& image) {
  const std::size_t pixels = std::size_t{image.width} * image.height;
  if (pixels == 0 || image.rgba.size() != pixels * 4)
    return Error{"the image's size does not match its pixels"};
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof(header);
  header.bV5Width = static_cast<LONG>(image.width);
  header.bV5Height = -static_cast<LONG>(image.height);  // top row first
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  UniqueBitmap colour(CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&header),
                                       DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!colour || !bits) return Error{"cannot create the icon's bitmap"};
  auto* bgra = static_cast<std::uint8_t*>(bits);
  for (std::size_t i = 0; i < pixels; ++i) {
    bgra[i * 4 + 0] = image.rgba[i * 4 + 2];
    bgra[i * 4 + 1] = image.rgba[i * 4 + 1];
    bgra[i * 4 + 2] = image.rgba[i * 4 + 0];
    bgra[i * 4 + 3] = image.rgba[i * 4 + 3];
  }
  // The colour bitmap's alpha decides the shape; the mask is all zero (every pixel drawn), as
  // the system expects for 32-bit icons. Its rows are padded to 16 bits.
  const std::size_t mask_row = (std::size_t{image.width} + 15) / 16 * 2;
  const std::vector<std::uint8_t> clear_mask(mask_row * image.height, 0);
  UniqueBitmap mask(CreateBitmap(static_cast<int>(image.width), static_cast<int>(image.height), 1,
                                 1, clear_mask.data()));
  if (!mask) return Error{"cannot create the icon's mask"};
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = colour.get();
  info.hbmMask = mask.get();
  UniqueIcon icon(CreateIconIndirect(&info));  // copies both bitmaps
  if (!icon) return Error{"cannot create the icon: " + system_message(GetLastError())};
  return icon;
}

}  // namespace yf::windows_layer
