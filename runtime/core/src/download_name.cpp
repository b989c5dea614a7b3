/*
 * Builds file names for downloads from suggested names and data: addresses. clean_download_name
 * repairs the UTF-8 first, because the helpers that walk the text trust lead bytes, then takes the
 * last path component, replaces or drops characters, trims and shortens. numbered_download_name
 * shares its idea of an extension with the shortening. kUnnamedDownload stands in when nothing
 * usable remains.
 */
#include <yf/download_name.hpp>

#include <cstdint>

#include <yf/utf8.hpp>

namespace yf {
namespace {

constexpr std::string_view kReservedCharacters = "<>:\"|?*";
constexpr std::string_view kTrimmed = " .";
// An extension longer than this is part of the name when a long name is shortened.
constexpr std::size_t kMaxExtensionBytes = 16;

bool is_continuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Trusts `lead` to start a valid sequence: a continuation byte would be taken for the start of a
// two-byte one.
std::size_t sequence_length(char lead) {
  const auto byte = static_cast<unsigned char>(lead);
  return byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
}

// The code point of the valid UTF-8 sequence at the start of `text`.
std::uint32_t code_point(std::string_view text) {
  // The mask undoes sign extension: where char is signed, 0xC3 would otherwise widen to
  // 0xFFFFFFC3.
  const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(text[i]) & 0xFF; };
  switch (text.size()) {
    case 1:
      return byte(0);
    case 2:
      // Bytes C3 A9 give 0x03 << 6 | 0x29 = 0xE9, "é".
      return (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
    case 3:
      return (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
    default:
      return (byte(0) & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 |
             (byte(3) & 0x3F);
  }
}

bool is_control(std::uint32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// Invisible characters that change how the rest reads, e.g. "txt.exe" shown as "exe.txt".
bool is_invisible_format(std::uint32_t c) {
  return (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(kTrimmed);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kTrimmed) - first + 1);
}

// Where the extension starts ("." included), or the size when there is none. "archive.tar.gz"
// keeps ".tar.gz" together.
std::size_t extension_start(std::string_view name) {
  const auto dot = name.rfind('.');
  // A name whose only dot comes first, such as ".profile", is all name and has no extension.
  if (dot == std::string_view::npos || dot == 0) return name.size();
  const auto before = name.rfind('.', dot - 1);
  if (before != std::string_view::npos && before > 0 && name.substr(before, dot - before) == ".tar")
    return before;
  return dot;
}

std::string shortened(std::string_view name) {
  if (name.size() <= kMaxDownloadNameBytes) return std::string(name);
  std::string_view extension = name.substr(extension_start(name));
  if (extension.size() > kMaxExtensionBytes) extension = {};
  // Room for the extension is set aside first. The loop then steps back until the cut falls before
  // a lead byte, so no character is split; name[end] exists because the name is longer than the
  // limit.
  std::size_t end = kMaxDownloadNameBytes - extension.size();
  while (end > 0 && is_continuation(name[end])) --end;
  // Trimmed again, since the cut can leave a space or dot just before the extension.
  return std::string(trimmed(name.substr(0, end))) + std::string(extension);
}

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

}  // namespace

std::string clean_download_name(std::string_view suggested) {
  const std::string valid = sanitize_utf8(suggested);
  std::string_view last(valid);
  // Both separators count on every platform: "a/b\c.txt" becomes "c.txt", and a name ending in a
  // separator leaves nothing.
  if (const auto slash = last.find_last_of("/\\"); slash != std::string_view::npos)
    last = last.substr(slash + 1);

  std::string cleaned;
  for (std::size_t i = 0; i < last.size();) {
    const std::string_view sequence = last.substr(i, sequence_length(last[i]));
    i += sequence.size();
    const std::uint32_t c = code_point(sequence);
    // Dropped without a trace, while control and reserved characters below leave '_': "a:b"
    // becomes "a_b".
    if (is_invisible_format(c)) continue;
    if (is_control(c) ||
        (c < 0x80 && kReservedCharacters.find(static_cast<char>(c)) != std::string_view::npos)) {
      cleaned += '_';
      continue;
    }
    cleaned += sequence;
  }
  std::string name = shortened(trimmed(cleaned));
  // Reached by names such as "..." or "dir/", which have nothing left after trimming.
  if (trimmed(name).empty()) return std::string(kUnnamedDownload);
  return name;
}

// "archive.tar.gz" with 2 gives "archive (2).tar.gz"; 0 leaves the name as it is.
std::string numbered_download_name(std::string_view name, unsigned number) {
  if (number == 0) return std::string(name);
  const std::size_t split = extension_start(name);
  return std::string(name.substr(0, split)) + " (" + std::to_string(number) + ")" +
         std::string(name.substr(split));
}

std::string data_download_name(std::string_view address) {
  struct ImageType {
    std::string_view media_type;
    std::string_view extension;
  };
  static constexpr ImageType kImageTypes[] = {
      {"image/png", "png"},    {"image/jpeg", "jpg"},
      {"image/jpg", "jpg"},    {"image/gif", "gif"},
      {"image/webp", "webp"},  {"image/svg+xml", "svg"},
      {"image/bmp", "bmp"},    {"image/avif", "avif"},
      {"image/x-icon", "ico"}, {"image/vnd.microsoft.icon", "ico"},
  };
  constexpr std::string_view kScheme = "data:";
  constexpr std::string_view kImage = "图片";
  // Only the first five bytes are lower-cased, so a huge address is not copied to test its scheme.
  if (address.size() < kScheme.size() ||
      !ascii_lower(address.substr(0, kScheme.size())).starts_with(kScheme))
    return std::string(kUnnamedDownload);
  const std::string_view header = address.substr(kScheme.size());
  constexpr std::size_t kLongestType = 64;  // the address may be megabytes long
  // The type ends at the first ';' or ',': "data:Image/PNG;base64,..." yields "image/png", and so
  // "图片.png".
  const std::string type =
      ascii_lower(header.substr(0, header.find_first_of(";,")).substr(0, kLongestType));
  for (const auto& image : kImageTypes)
    if (type == image.media_type) return std::string(kImage) + "." + std::string(image.extension);
  // An image type outside the table still gets the image name, but no guessed extension.
  if (type.starts_with("image/")) return std::string(kImage);
  return std::string(kUnnamedDownload);
}

}  // namespace yf
