// Framing of hand-off messages on a byte stream: the payload format and the payload length, each
// a 32-bit little-endian number, then the payload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <yf/result.hpp>

namespace yf {

inline constexpr std::size_t kHandoffFrameHeaderSize = 8;
// Larger frames are refused: a command line never comes near this size.
inline constexpr std::uint32_t kMaxHandoffPayload = 1 << 20;

struct HandoffFrame {
  std::uint32_t format = 0;
  std::vector<std::uint8_t> payload;
};

std::vector<std::uint8_t> encode_handoff_frame(std::uint32_t format,
                                               std::span<const std::uint8_t> payload);

// Collects bytes as they arrive and yields the frame once it is complete. A header that announces
// more than kMaxHandoffPayload bytes is an error; the connection should then be dropped.
class HandoffFrameReader {
 public:
  Result<void> feed(std::span<const std::uint8_t> bytes);
  bool complete() const;
  std::optional<HandoffFrame> take();

 private:
  std::vector<std::uint8_t> buffer_;
};

}  // namespace yf
