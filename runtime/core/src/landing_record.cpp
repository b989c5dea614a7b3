/*
 * Builds a script that raises a millisecond time in localStorage but never lowers it, and parses
 * such a time back from text.
 */
#include <yf/landing_record.hpp>

#include <charconv>

namespace yf {

std::string success_record_script(std::int64_t when_ms) {
  const std::string when = std::to_string(when_ms);
  return "try { if (Number(localStorage.getItem(\"yfbbs.offline.lastOk\") || 0) < " + when +
         ") localStorage.setItem(\"yfbbs.offline.lastOk\", \"" + when + "\"); } catch (e) {}";
}

std::optional<std::int64_t> read_success_record(std::string_view text) {
  if (text.empty() || text.size() > 20) return std::nullopt;
  std::int64_t when = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), when);
  // The number must fill the whole text: "12x" stops at 'x' and is refused.
  if (error != std::errc() || end != text.data() + text.size() || when <= 0) return std::nullopt;
  return when;
}

}  // namespace yf
