// image|…: images held by handle, made from RGBA bytes, encoded bytes or an image file. An image
// file is the only kind of file a page can read.
#include <utility>

#include <yf/platform.hpp>

#include "arguments.hpp"
#include "builtin_state.hpp"

namespace yf::commands {
namespace {

// Larger images are refused before any memory is taken for them.
constexpr std::uint32_t kMaxImageSide = 16384;

// Checks the sides before the pixels are read, so a zero or oversized side is reported without
// converting 'rgba' at all. The byte count must match exactly; short data is not padded and long
// data is not cut.
Result<RgbaImage> image_from_rgba(const Json& args) {
  auto width = required<std::uint32_t>(args, "width");
  if (!width) return width.error();
  auto height = required<std::uint32_t>(args, "height");
  if (!height) return height.error();
  if (*width == 0 || *height == 0 || *width > kMaxImageSide || *height > kMaxImageSide)
    return Error{"an image is 1 to " + std::to_string(kMaxImageSide) + " pixels wide and high"};
  auto rgba = required<std::vector<std::uint8_t>>(args, "rgba");
  if (!rgba) return rgba.error();
  // Four bytes per pixel: 2 x 3 pixels need 24 bytes. Widening the first factor makes the whole
  // product 64-bit.
  const std::uint64_t expected = std::uint64_t{*width} * *height * 4;
  if (rgba->size() != expected)
    return Error{"argument 'rgba' holds " + std::to_string(rgba->size()) + " bytes; " +
                 std::to_string(*width) + " x " + std::to_string(*height) + " pixels need " +
                 std::to_string(expected)};
  return RgbaImage{*width, *height, std::move(rgba).value()};
}

// Takes the Result itself, so a handler can pass a decoder's answer straight in; a failed image is
// returned as its error before a handle exists. The handle is registered for the calling document.
Result<Json> keep(BuiltinState& state, const CommandContext& context, Result<RgbaImage> image) {
  if (!image) return image.error();
  return Json(state.resources.add(std::make_shared<ImageResource>(std::move(image).value()),
                                  PageRef::of(context.caller)));
}

// The answer shares ownership of the resource, so the image stays alive while the handler reads
// it.
Result<std::shared_ptr<ImageResource>> image_handle(const BuiltinState& state, const Json& args) {
  auto rid = required<std::uint32_t>(args, "rid");
  if (!rid) return rid.error();
  return state.resources.get<ImageResource>(*rid);
}

}  // namespace

// The JSON type alone picks the form: a number is a handle, a string a path, an array encoded
// bytes, an object raw pixels. Menu icons come through here too, which is why `what` names the
// argument in error texts.
Result<RgbaImage> image_argument(const BuiltinState& state, Platform& platform, const Json& value,
                                 std::string_view what) {
  if (value.is_number()) {
    auto rid = convert<std::uint32_t>(value, what);
    if (!rid) return rid.error();
    auto image = state.resources.get<ImageResource>(*rid);
    if (!image) return image.error();
    // Copies the pixels out of the shared resource, so the caller's image does not depend on the
    // handle afterwards.
    return (*image)->image;
  }
  if (value.is_string()) return platform.images().decode_file(value.get<std::string>());
  if (value.is_array()) {
    auto bytes = convert<std::vector<std::uint8_t>>(value, what);
    if (!bytes) return bytes.error();
    return platform.images().decode(*bytes);
  }
  // Same checks as image|new; its errors speak of width, height or 'rgba', not of `what`.
  if (value.is_object()) return image_from_rgba(value);
  return Error{std::string(what) +
               " must be an image handle, encoded bytes, a file path or {rgba, width, height}"};
}

Result<void> register_image_commands(CommandRegistry& registry, SharedState state) {
  // Each handler captures `state` by value, because it runs after this parameter is gone.
  const std::pair<std::string_view, ImmediateHandler> commands[] = {
      {"new", [state](CommandContext& context,
                      const Json& args) { return keep(*state, context, image_from_rgba(args)); }},
      {"from_bytes",
       [state](CommandContext& context, const Json& args) -> Result<Json> {
         auto bytes = required<std::vector<std::uint8_t>>(args, "bytes");
         if (!bytes) return bytes.error();
         return keep(*state, context, context.platform.images().decode(*bytes));
       }},
      {"from_path",
       [state](CommandContext& context, const Json& args) -> Result<Json> {
         auto path = required<std::string>(args, "path");
         if (!path) return path.error();
         return keep(*state, context, context.platform.images().decode_file(*path));
       }},
      {"rgba",
       [state](CommandContext&, const Json& args) -> Result<Json> {
         auto image = image_handle(*state, args);
         if (!image) return image.error();
         return Json((*image)->image.rgba);
       }},
      {"size",
       [state](CommandContext&, const Json& args) -> Result<Json> {
         auto image = image_handle(*state, args);
         if (!image) return image.error();
         return Json{{"width", (*image)->image.width}, {"height", (*image)->image.height}};
       }},
  };
  // The first command that cannot be added ends the loop, and its error is the answer.
  for (const auto& [name, handler] : commands)
    if (auto added = add_command(registry, "image", name, handler); !added) return added;
  return success();
}

}  // namespace yf::commands
