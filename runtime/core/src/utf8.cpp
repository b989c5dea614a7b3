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

namespace {

constexpr char32_t kReplacementCodePoint = 0xFFFD;

constexpr bool is_high_surrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
constexpr bool is_low_surrogate(char16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

void append_utf8(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

// Decodes one sequence of valid UTF-8 at `position` and moves past it.
char32_t next_code_point(std::string_view valid, std::size_t& position) {
  const auto lead = static_cast<std::uint8_t>(valid[position]);
  const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  char32_t code_point = length == 1   ? lead
                        : length == 2 ? lead & 0x1F
                        : length == 3 ? lead & 0x0F
                                      : lead & 0x07;
  for (std::size_t i = 1; i < length; ++i)
    code_point = code_point << 6 | (static_cast<std::uint8_t>(valid[position + i]) & 0x3F);
  position += length;
  return code_point;
}

}  // namespace

std::string utf8_from_utf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (is_high_surrogate(unit) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
      append_utf8(out, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
      append_utf8(out, kReplacementCodePoint);
    } else {
      append_utf8(out, unit);
    }
  }
  return out;
}

std::u16string utf16_from_utf8(std::string_view text) {
  const std::string valid = sanitize_utf8(text);
  std::u16string out;
  out.reserve(valid.size());
  for (std::size_t position = 0; position < valid.size();) {
    const char32_t code_point = next_code_point(valid, position);
    if (code_point < 0x10000) {
      out.push_back(static_cast<char16_t>(code_point));
    } else {
      out.push_back(static_cast<char16_t>(0xD800 + ((code_point - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((code_point - 0x10000) & 0x3FF)));
    }
  }
  return out;
}

}  // namespace yf
