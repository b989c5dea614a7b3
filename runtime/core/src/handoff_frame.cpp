/*
 * Wraps hand-off payloads in frames for a byte stream and cuts them out again on the receiving
 * side. A frame is the format and the payload size, both as little-endian 32-bit numbers, followed
 * by the payload. The reader gathers bytes in buffer_ however they arrive: feed appends and checks
 * the announced sizes, and take removes the first frame once complete finds it whole.
 */
#include <yf/handoff_frame.hpp>

#include <cstddef>
#include <string>

namespace yf {
namespace {

void append_u32_le(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Needs at least four bytes. The bytes 2C 01 00 00 give 0x2C + (1 << 8) = 300.
std::uint32_t read_u32_le(std::span<const std::uint8_t> bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
  return value;
}

struct FrameHeader {
  std::uint32_t format;
  std::uint32_t payload_size;

  std::size_t frame_size() const { return kHandoffFrameHeaderSize + payload_size; }
};

// The header at the start of `bytes`, once all of it has arrived.
std::optional<FrameHeader> peek_header(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kHandoffFrameHeaderSize) return std::nullopt;
  return FrameHeader{read_u32_le(bytes.first(4)), read_u32_le(bytes.subspan(4, 4))};
}

}  // namespace

std::vector<std::uint8_t> encode_handoff_frame(std::uint32_t format,
                                               std::span<const std::uint8_t> payload) {
  std::vector<std::uint8_t> frame;
  frame.reserve(kHandoffFrameHeaderSize + payload.size());
  append_u32_le(frame, format);
  append_u32_le(frame, static_cast<std::uint32_t>(payload.size()));
  frame.insert(frame.end(), payload.begin(), payload.end());
  return frame;
}

Result<void> HandoffFrameReader::feed(std::span<const std::uint8_t> bytes) {
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  // Check every header buffered so far, so that an oversize frame is refused as soon as its
  // header is in, before its payload is waited for.
  std::span<const std::uint8_t> rest{buffer_};
  // Steps over whole frames only; a partial header or payload ends the walk and stays buffered for
  // the next call.
  while (const auto header = peek_header(rest)) {
    if (header->payload_size > kMaxHandoffPayload)
      return Error{"hand-off frame announces " + std::to_string(header->payload_size) +
                   " bytes, more than the limit of " + std::to_string(kMaxHandoffPayload)};
    if (rest.size() < header->frame_size()) break;
    rest = rest.subspan(header->frame_size());
  }
  return success();
}

bool HandoffFrameReader::complete() const {
  const auto header = peek_header(buffer_);
  // An oversize frame refused by feed still has its bytes in buffer_, so the limit is tested again
  // here to keep take from returning it.
  return header && header->payload_size <= kMaxHandoffPayload &&
         buffer_.size() >= header->frame_size();
}

std::optional<HandoffFrame> HandoffFrameReader::take() {
  if (!complete()) return std::nullopt;
  const auto header = peek_header(buffer_);
  const auto payload_begin = buffer_.begin() + kHandoffFrameHeaderSize;
  const auto frame_end = payload_begin + header->payload_size;
  // The payload is copied out before the erase, which moves the bytes of later frames to the front
  // of buffer_.
  HandoffFrame frame{header->format, {payload_begin, frame_end}};
  buffer_.erase(buffer_.begin(), frame_end);
  return frame;
}

}  // namespace yf
