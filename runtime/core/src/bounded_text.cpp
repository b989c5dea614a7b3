#include <yf/bounded_text.hpp>

#include <algorithm>

#include <yf/utf8.hpp>

namespace yf {
namespace {

constexpr std::string_view kEllipsis = "…";

bool is_continuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace

std::string bounded_text(std::string_view text, TextBounds bounds) {
  // Only the part that can be shown is looked at: a huge text costs no more than a short one.
  // Four bytes more than the bound let a cut sequence at the end be told from a broken one.
  std::string clean = sanitize_utf8(text.substr(0, bounds.bytes + 4));
  bool cut = text.size() > bounds.bytes;
  std::size_t end = std::min(clean.size(), bounds.bytes);
  std::size_t lines = 1;
  for (std::size_t i = 0; i < end; ++i) {
    if (clean[i] != '\n') continue;
    if (++lines > bounds.lines) {
      end = i;
      cut = true;
      break;
    }
  }
  if (end < clean.size()) cut = true;
  while (end > 0 && end < clean.size() && is_continuation(clean[end])) --end;
  clean.resize(end);
  if (cut) clean += kEllipsis;
  return clean;
}

}  // namespace yf
