/*
 * Packs a working directory and a list of arguments into one run of bytes, and unpacks such bytes
 * again. Encoding puts the directory first and a zero byte before each argument; decoding picks
 * the separator from the format number and splits at each one. Both directions pass the text
 * through sanitize_utf8, and an unknown format number gives no result.
 */
#include <yf/handoff_codec.hpp>

#include <algorithm>
#include <cstddef>

namespace yf {
namespace {

constexpr char kSeparator = '\0';
constexpr char kLegacySeparator = '|';

std::string_view as_chars(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

Handoff split_fields(std::string_view text, char separator) {
  Handoff handoff;
  std::size_t field_end = text.find(separator);
  handoff.working_directory = text.substr(0, field_end);
  while (field_end != std::string_view::npos) {
    const std::size_t field_start = field_end + 1;
    // After the last separator this is npos. The length below then wraps to a huge count, which
    // substr cuts back to the end of the text.
    field_end = text.find(separator, field_start);
    // An empty field between separators, or after a trailing one, is an argument of its own.
    handoff.arguments.emplace_back(text.substr(field_start, field_end - field_start));
  }
  return handoff;
}

}  // namespace

std::vector<std::uint8_t> encode_handoff(std::string_view working_directory,
                                         std::span<const std::string> arguments) {
  std::string text = sanitize_utf8(working_directory);
  for (const std::string& argument : arguments) {
    text.push_back(kSeparator);
    text.append(sanitize_utf8(argument));
  }
  return {text.begin(), text.end()};
}

std::optional<Handoff> decode_handoff(std::uint32_t format, std::span<const std::uint8_t> payload) {
  switch (format) {
    case kHandoffFormat:
      return split_fields(sanitize_utf8(as_chars(payload)), kSeparator);
    case kLegacyHandoffFormat: {
      // Legacy text ends at its first zero byte. Without one, find returns the end and the whole
      // payload is used.
      const auto terminator = std::ranges::find(payload, std::uint8_t{0});
      const auto text = payload.first(static_cast<std::size_t>(terminator - payload.begin()));
      return split_fields(sanitize_utf8(as_chars(text)), kLegacySeparator);
    }
    default:
      return std::nullopt;
  }
}

}  // namespace yf
