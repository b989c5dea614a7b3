#include "desktop/images.hpp"

#include <glib/gstdio.h>

#include <cstring>

namespace yf::linux_layer {
namespace {

// Larger inputs are refused before decoding: a page could otherwise have the client read or
// decode an unbounded amount of data on the event loop.
constexpr goffset kMaxEncodedBytes = 64 * 1024 * 1024;
constexpr int kMaxSide = 16384;

Result<RgbaImage> to_rgba(GdkPixbuf* decoded) {
  if (!decoded) return Error{"the image could not be decoded"};
  const int width = gdk_pixbuf_get_width(decoded);
  const int height = gdk_pixbuf_get_height(decoded);
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
    return Error{"the image is larger than " + std::to_string(kMaxSide) + " pixels on a side"};
  // Every format comes back as 8-bit RGBA.
  auto with_alpha = adopt(gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0));
  if (!with_alpha || gdk_pixbuf_get_bits_per_sample(with_alpha.get()) != 8)
    return Error{"the image's pixel format is not supported"};
  const int stride = gdk_pixbuf_get_rowstride(with_alpha.get());
  const guint8* pixels = gdk_pixbuf_read_pixels(with_alpha.get());
  RgbaImage image{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), {}};
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  image.rgba.resize(row * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y)
    std::memcpy(image.rgba.data() + row * static_cast<std::size_t>(y),
                pixels + static_cast<std::ptrdiff_t>(stride) * y, row);
  return image;
}

}  // namespace

Result<RgbaImage> PixbufImages::decode(std::span<const std::uint8_t> encoded) const {
  if (encoded.empty()) return Error{"no image bytes were given"};
  if (static_cast<goffset>(encoded.size()) > kMaxEncodedBytes)
    return Error{"the image is larger than 64 MiB"};
  auto loader = adopt(gdk_pixbuf_loader_new());
  // An image that claims huge dimensions is scaled to one pixel before any pixel memory is
  // taken, and then refused.
  bool too_large = false;
  g_signal_connect(loader.get(), "size-prepared",
                   G_CALLBACK(+[](GdkPixbufLoader* self, gint width, gint height, gpointer flag) {
                     if (width > kMaxSide || height > kMaxSide) {
                       *static_cast<bool*>(flag) = true;
                       gdk_pixbuf_loader_set_size(self, 1, 1);
                     }
                   }),
                   &too_large);
  GError* raw_error = nullptr;
  const bool written =
      gdk_pixbuf_loader_write(loader.get(), encoded.data(), encoded.size(), &raw_error);
  // Closing is needed in every case; its error matters only when writing went well.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), written ? &raw_error : nullptr);
  GErrorPtr error(raw_error);
  if (too_large)
    return Error{"the image is larger than " + std::to_string(kMaxSide) + " pixels on a side"};
  if (!written || !closed)
    return Error{std::string("the image could not be decoded") +
                 (error ? std::string(": ") + error->message : std::string())};
  return to_rgba(gdk_pixbuf_loader_get_pixbuf(loader.get()));
}

Result<RgbaImage> PixbufImages::decode_file(const std::string& path) const {
  if (!g_path_is_absolute(path.c_str())) return Error{"the image path must be absolute"};
  // Only regular files: a pipe or a device would block the event loop or never end.
  GStatBuf status;
  if (g_stat(path.c_str(), &status) != 0) return Error{"cannot read the image file " + path};
  if (!S_ISREG(status.st_mode)) return Error{path + " is not a regular file"};
  if (status.st_size > kMaxEncodedBytes) return Error{"the image is larger than 64 MiB"};
  gchar* raw_contents = nullptr;
  gsize length = 0;
  GError* raw_error = nullptr;
  const bool read = g_file_get_contents(path.c_str(), &raw_contents, &length, &raw_error);
  GCharPtr contents(raw_contents);
  GErrorPtr error(raw_error);
  if (!read)
    return Error{"cannot read the image file " + path +
                 (error ? std::string(": ") + error->message : std::string())};
  return decode({reinterpret_cast<const std::uint8_t*>(contents.get()), length});
}

GObjectPtr<GdkPixbuf> to_pixbuf(const RgbaImage& image) {
  GBytes* bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
  auto pixbuf = adopt(
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                static_cast<int>(image.height), static_cast<int>(image.width * 4)));
  g_bytes_unref(bytes);
  return pixbuf;
}

}  // namespace yf::linux_layer
