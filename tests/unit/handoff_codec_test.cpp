/*
 * Pins down the byte layout of a hand-off payload: a working directory followed by its arguments.
 * The current format separates fields with NUL; the legacy one uses a bar and stops at the first
 * NUL. Decoding is checked against hand-built payloads, encoding against the same builder, and a
 * round trip then joins the two. Invalid UTF-8 turns into U+FFFD in both directions, so the round
 * trip is tried with valid text.
 */
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <yf/handoff_codec.hpp>

#include "test_store.hpp"

namespace yf {
namespace {

using test::bytes_of;

constexpr std::string_view R = "\xEF\xBF\xBD";  // U+FFFD

std::vector<std::uint8_t> bytes(std::string_view text) {
  return bytes_of(text);
}
// Puts a NUL between fields and none after the last, so a trailing empty field shows as a trailing
// NUL: d, empty, a, empty becomes d NUL NUL a NUL.
std::string nul_joined(std::initializer_list<std::string_view> fields) {
  std::string text;
  bool first = true;
  for (const std::string_view field : fields) {
    // A flag rather than a test for empty text, because the first field may itself be empty: an
    // empty directory and yf.exe must give a leading NUL.
    if (!first) text.push_back('\0');
    text.append(field);
    first = false;
  }
  return text;
}

TEST(DecodeHandoff, SplitsFieldsOfBothFormats) {
  const std::string r{R};
  const struct {
    std::string_view name;
    std::uint32_t format;
    std::string payload;
    Handoff expected;
  } cases[] = {
      {"example launch",
       kHandoffFormat,
       nul_joined({"C:\\work", "C:\\app\\yf.exe", "x"}),
       {"C:\\work", {"C:\\app\\yf.exe", "x"}}},
      {"no arguments", kHandoffFormat, "C:\\work", {"C:\\work", {}}},
      {"empty payload", kHandoffFormat, "", {"", {}}},
      {"empty working directory", kHandoffFormat, nul_joined({"", "yf.exe"}), {"", {"yf.exe"}}},
      {"empty arguments kept",
       kHandoffFormat,
       nul_joined({"d", "", "a", ""}),
       {"d", {"", "a", ""}}},
      {"only a separator", kHandoffFormat, std::string(1, '\0'), {"", {""}}},
      {"bar inside the working directory",
       kHandoffFormat,
       nul_joined({"C:\\a|b", "p|q"}),
       {"C:\\a|b", {"p|q"}}},
      {"invalid utf-8",
       kHandoffFormat,
       nul_joined({"d\xFF", "a\xC3", "\xED\xA0\x80"}),
       {"d" + r, {"a" + r, r + r + r}}},
      {"chinese text", kHandoffFormat, nul_joined({"C:\\曜帆", "社区"}), {"C:\\曜帆", {"社区"}}},
      {"legacy", kLegacyHandoffFormat, "C:\\work|yf.exe|x", {"C:\\work", {"yf.exe", "x"}}},
      {"legacy without separator", kLegacyHandoffFormat, "C:\\work", {"C:\\work", {}}},
      {"legacy empty", kLegacyHandoffFormat, "", {"", {}}},
      {"legacy empty fields", kLegacyHandoffFormat, "d|||", {"d", {"", "", ""}}},
      {"legacy ends at the first nul",
       kLegacyHandoffFormat,
       nul_joined({"d|a", "b|c", "e"}),
       {"d", {"a"}}},
      {"legacy starting with nul", kLegacyHandoffFormat, nul_joined({"", "d|a"}), {"", {}}},
      {"legacy invalid utf-8", kLegacyHandoffFormat, "\xC0|\xF5", {r, {r}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto decoded = decode_handoff(c.format, bytes(c.payload));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->working_directory, c.expected.working_directory);
    EXPECT_EQ(decoded->arguments, c.expected.arguments);
  }
}

TEST(DecodeHandoff, IgnoresUnknownFormats) {
  // 1544 is one above kHandoffFormat, which is 0x0607 or 1543. The last value is that number
  // shifted up by 16 bits, which catches a decoder that looks at the wrong half.
  for (const std::uint32_t format : {0u, 1541u, 1544u, 0x0607'0000u}) {
    SCOPED_TRACE(format);
    EXPECT_FALSE(decode_handoff(format, bytes("C:\\work")).has_value());
  }
}

TEST(EncodeHandoff, WritesTheWorkingDirectoryThenNulAndEachArgument) {
  const std::vector<std::string> arguments = {"C:\\app\\yf.exe", "x"};
  EXPECT_EQ(encode_handoff("C:\\work", arguments),
            bytes(nul_joined({"C:\\work", "C:\\app\\yf.exe", "x"})));
  EXPECT_EQ(encode_handoff("", {}), bytes(""));
  const std::vector<std::string> invalid = {"a\xFF"};
  EXPECT_EQ(encode_handoff("d\xC3", invalid),
            bytes(nul_joined({"d" + std::string{R}, "a" + std::string{R}})));
}

TEST(EncodeHandoff, RoundTripsThroughDecoding) {
  // No arguments and one empty argument must stay distinct: with an empty directory the first
  // encodes to zero bytes, the second to a single NUL.
  const Handoff samples[] = {
      {"C:\\work", {}},
      {"", {}},
      {"", {""}},
      {"C:\\a|b", {"C:\\app\\yf.exe", "", "--flag=|", ""}},
      {"/home/用户", {"yf", "参数 with spaces"}},
  };
  for (const Handoff& sample : samples) {
    SCOPED_TRACE(sample.working_directory);
    const auto payload = encode_handoff(sample.working_directory, sample.arguments);
    // An empty optional compares unequal to a Handoff, so a refused payload fails here as well.
    EXPECT_EQ(decode_handoff(kHandoffFormat, payload), sample);
  }
}

}  // namespace
}  // namespace yf
