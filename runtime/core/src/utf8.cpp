#include <yf/utf8.hpp>

#include <cstddef>
#include <cstdint>

namespace yf {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

struct ByteRange {
  std::uint8_t low;
  std::uint8_t high;

  constexpr bool contains(std::uint8_t byte) const { return byte >= low && byte <= high; }
};

constexpr ByteRange kContinuation{0x80, 0xBF};

// What a lead byte requires of the bytes after it. Only the second byte's range depends on the
// lead; narrowing it is what rules out overlongs (E0, F0), surrogates (ED) and code points above
// U+10FFFF (F4).
struct LeadRule {
  std::size_t continuation_count;
  ByteRange second;
};

constexpr LeadRule lead_rule(std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {1, kContinuation};
  if (lead == 0xE0) return {2, {0xA0, 0xBF}};
  if (lead == 0xED) return {2, {0x80, 0x9F}};
  if (lead >= 0xE1 && lead <= 0xEF) return {2, kContinuation};
  if (lead == 0xF0) return {3, {0x90, 0xBF}};
  if (lead >= 0xF1 && lead <= 0xF3) return {3, kContinuation};
  if (lead == 0xF4) return {3, {0x80, 0x8F}};
  return {0, kContinuation};  // ASCII, a stray continuation byte, C0, C1 or F5..FF
}

}  // namespace

std::string sanitize_utf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  std::size_t position = 0;
  while (position < bytes.size()) {
    const auto lead = static_cast<std::uint8_t>(bytes[position]);
    if (lead < 0x80) {
      text.push_back(static_cast<char>(lead));
      ++position;
      continue;
    }
    const LeadRule rule = lead_rule(lead);
    if (rule.continuation_count == 0) {
      text.append(kReplacementCharacter);
      ++position;
      continue;
    }
    // Count how many of the required continuation bytes are present and in range.
    std::size_t accepted = 0;
    while (accepted < rule.continuation_count && position + 1 + accepted < bytes.size()) {
      const auto byte = static_cast<std::uint8_t>(bytes[position + 1 + accepted]);
      const ByteRange allowed = accepted == 0 ? rule.second : kContinuation;
      if (!allowed.contains(byte)) break;
      ++accepted;
    }
    const std::size_t consumed = 1 + accepted;
    if (accepted == rule.continuation_count) {
      text.append(bytes.substr(position, consumed));
    } else {
      // The lead and the bytes that still fit form one maximal subpart; the offending byte is
      // examined afresh as the start of the next sequence.
      text.append(kReplacementCharacter);
    }
    position += consumed;
  }
  return text;
}

}  // namespace yf
