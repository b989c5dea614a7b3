// The payload that a second launch sends to the running instance: its working directory and its
// full argument list.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <yf/utf8.hpp>  // sanitize_utf8, which decoding applies to every payload

namespace yf {

inline constexpr std::uint32_t kHandoffFormat = 1543;        // NUL-separated UTF-8 fields
inline constexpr std::uint32_t kLegacyHandoffFormat = 1542;  // "|"-separated, ends at first NUL

struct Handoff {
  std::string working_directory;
  std::vector<std::string> arguments;

  bool operator==(const Handoff&) const = default;
};

// Working directory, then a NUL byte and each argument. Invalid UTF-8 becomes U+FFFD.
std::vector<std::uint8_t> encode_handoff(std::string_view working_directory,
                                         std::span<const std::string> arguments);

// Decodes a payload of the given format; nothing for a format this program does not know.
std::optional<Handoff> decode_handoff(std::uint32_t format, std::span<const std::uint8_t> payload);

}  // namespace yf
