/*
 * Checks the framing that carries hand-off payloads over a byte stream: a four-byte format and a
 * four-byte length, both little-endian, then the payload. The reader is fed chunks of arbitrary
 * size and gives up a frame through take() once its last byte has come. Bytes beyond a complete
 * frame stay in the reader for the next one. A length above kMaxHandoffPayload makes feed() fail
 * without waiting for the payload.
 */
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <yf/handoff_codec.hpp>
#include <yf/handoff_frame.hpp>

#include "test_store.hpp"

namespace yf {
namespace {

using test::bytes_of;

std::vector<std::uint8_t> concatenated(const std::vector<std::uint8_t>& a,
                                       const std::vector<std::uint8_t>& b) {
  std::vector<std::uint8_t> joined = a;
  joined.insert(joined.end(), b.begin(), b.end());
  return joined;
}

// A header announcing `payload_size` bytes, without the payload.
std::vector<std::uint8_t> header_announcing(std::uint32_t payload_size) {
  // Encoding an empty payload yields eight bytes, the format and a zero length. Cutting to four
  // keeps the format and makes room for a length that matches no payload.
  auto frame = encode_handoff_frame(kHandoffFormat, {});
  frame.resize(4);
  for (int shift = 0; shift < 32; shift += 8)
    frame.push_back(static_cast<std::uint8_t>(payload_size >> shift));
  return frame;
}

TEST(HandoffFrame, EncodesFormatAndLengthLittleEndian) {
  EXPECT_EQ(encode_handoff_frame(kHandoffFormat, bytes_of("ab")),
            (std::vector<std::uint8_t>{0x07, 0x06, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 'a', 'b'}));
  EXPECT_EQ(encode_handoff_frame(0x01020304, {}),
            (std::vector<std::uint8_t>{0x04, 0x03, 0x02, 0x01, 0, 0, 0, 0}));
}

TEST(HandoffFrameReader, AssemblesAFrameFedByteByByte) {
  // The explicit length keeps the embedded NULs, at which a plain literal would end: 7 + 1 + 6 + 1
  // + 1 = 16 bytes.
  const auto payload = bytes_of(std::string{"C:\\work\0yf.exe\0x", 16});
  const auto frame = encode_handoff_frame(kHandoffFormat, payload);
  HandoffFrameReader reader;
  for (std::size_t i = 0; i < frame.size(); ++i) {
    SCOPED_TRACE(i);
    // Checked before the byte goes in, so the first round covers a reader that has seen nothing
    // and the last one a frame that lacks one byte.
    EXPECT_FALSE(reader.complete());
    EXPECT_FALSE(reader.take().has_value());
    ASSERT_TRUE(reader.feed(std::span{frame}.subspan(i, 1)).ok());
  }
  ASSERT_TRUE(reader.complete());
  const auto taken = reader.take();
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(taken->format, kHandoffFormat);
  EXPECT_EQ(taken->payload, payload);
  EXPECT_FALSE(reader.complete());
  EXPECT_FALSE(reader.take().has_value());
}

TEST(HandoffFrameReader, SeparatesFramesThatFollowEachOther) {
  const auto first = encode_handoff_frame(kHandoffFormat, bytes_of("first"));
  const auto empty = encode_handoff_frame(kLegacyHandoffFormat, {});
  const auto third = encode_handoff_frame(99, bytes_of("third frame"));
  const auto stream = concatenated(concatenated(first, empty), third);

  // Every way of cutting the stream in two must give the same three frames.
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
    SCOPED_TRACE(cut);
    HandoffFrameReader reader;
    std::vector<HandoffFrame> frames;
    // The stream is 13 + 8 + 19 = 40 bytes, so cuts fall inside headers, inside payloads and on
    // frame borders. At 0 and 40 one chunk is empty, which feed() must accept.
    for (const auto chunk : {std::span{stream}.first(cut), std::span{stream}.subspan(cut)}) {
      ASSERT_TRUE(reader.feed(chunk).ok());
      while (auto frame = reader.take()) frames.push_back(std::move(*frame));
    }
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].format, kHandoffFormat);
    EXPECT_EQ(frames[0].payload, bytes_of("first"));
    EXPECT_EQ(frames[1].format, kLegacyHandoffFormat);
    EXPECT_TRUE(frames[1].payload.empty());
    EXPECT_EQ(frames[2].format, 99u);
    EXPECT_EQ(frames[2].payload, bytes_of("third frame"));
    EXPECT_FALSE(reader.complete());
  }
}

TEST(HandoffFrameReader, KeepsATruncatedFrameIncomplete) {
  const auto frame = encode_handoff_frame(kHandoffFormat, bytes_of("payload"));
  HandoffFrameReader reader;
  ASSERT_TRUE(reader.feed(std::span{frame}.first(frame.size() - 1)).ok());
  EXPECT_FALSE(reader.complete());
  EXPECT_FALSE(reader.take().has_value());
  // Nothing was lost by the failed take: the last byte completes the frame.
  ASSERT_TRUE(reader.feed(std::span{frame}.last(1)).ok());
  const auto taken = reader.take();
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(taken->payload, bytes_of("payload"));
}

TEST(HandoffFrameReader, RefusesAnOversizeHeaderBeforeItsPayload) {
  // The first size is the smallest one refused, the second the largest a 32-bit length can hold.
  for (const std::uint32_t size : {kMaxHandoffPayload + 1, 0xFFFF'FFFFu}) {
    SCOPED_TRACE(size);
    HandoffFrameReader reader;
    EXPECT_FALSE(reader.feed(header_announcing(size)).ok());
    EXPECT_FALSE(reader.complete());
  }
  HandoffFrameReader at_limit;
  EXPECT_TRUE(at_limit.feed(header_announcing(kMaxHandoffPayload)).ok());
  EXPECT_FALSE(at_limit.complete());
}

TEST(HandoffFrameReader, RefusesAnOversizeHeaderBehindAValidFrame) {
  // Both pieces go in with one feed(), so the reader has to examine the second header although the
  // first frame has not been taken yet.
  const auto stream = concatenated(encode_handoff_frame(kHandoffFormat, bytes_of("ok")),
                                   header_announcing(kMaxHandoffPayload + 1));
  HandoffFrameReader reader;
  EXPECT_FALSE(reader.feed(stream).ok());
}

}  // namespace
}  // namespace yf
