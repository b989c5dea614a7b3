/*
 * Turns message text from the page into a checked call, or into an error that says what is
 * malformed. read_page_call tests the size before parsing, then the id, the nesting depth and the
 * command, in that order. The id is an out parameter set as soon as a valid one is read, so the
 * caller still has it when a later check fails.
 */
#include <yf/page_message.hpp>

#include <cstdint>
#include <utility>

namespace yf {
namespace {

constexpr std::int64_t kLargestId = std::int64_t{1} << 53;  // exact in the page's numbers

Error malformed(std::string_view why) {
  return Error{"malformed call: " + std::string(why)};
}

}  // namespace

bool is_call_id(const Json& id) {
  if (id.is_null()) return true;
  // The unsigned case must come first: is_number_integer is also true for unsigned numbers, and
  // one above the signed range would change its value when read as int64_t.
  if (id.is_number_unsigned()) return id.get<std::uint64_t>() <= std::uint64_t(kLargestId);
  if (id.is_number_integer()) {
    const auto value = id.get<std::int64_t>();
    return value >= -kLargestId && value <= kLargestId;
  }
  return id.is_string() && id.get_ref<const std::string&>().size() <= kCallIdLength;
}

Result<PageCall> read_page_call(std::string_view text, Json& id) {
  id = nullptr;
  if (text.size() > kPageMessageBytes)
    return malformed("larger than " + std::to_string(kPageMessageUnits) + " characters");
  // The parser itself reads iteratively; what it builds is copied, printed and destroyed by
  // recursion, so nothing deeper than the bound is kept.
  bool too_deep = false;
  const Json::parser_callback_t keep = [&too_deep](int depth, Json::parse_event_t event, Json&) {
    const bool opens =
        event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
    // The outermost bracket has depth 0, so exactly kPageMessageDepth levels are kept. Returning
    // false drops the value but lets parsing go on, so the id beside it can still be read before
    // the depth error is returned.
    if (opens && depth >= kPageMessageDepth) {
      too_deep = true;
      return false;
    }
    return true;
  };
  Json call = Json::parse(text, keep, /*allow_exceptions=*/false);
  if (call.is_discarded()) return malformed("not JSON");
  if (!call.is_object()) return malformed("not an object");
  if (auto given = call.find("id"); given != call.end()) {
    if (!is_call_id(*given))
      return malformed("'id' must be an integer or a string of at most " +
                       std::to_string(kCallIdLength) + " bytes");
    id = *given;
  }
  if (too_deep)
    return malformed("nested deeper than " + std::to_string(kPageMessageDepth) + " levels");
  auto command = call.find("command");
  if (command == call.end() || !command->is_string() ||
      command->get_ref<const std::string&>().size() > kCommandNameLength)
    return malformed("'command' must be a string of at most " + std::to_string(kCommandNameLength) +
                     " bytes");
  PageCall read{.id = id, .command = command->get<std::string>(), .args = nullptr};
  // A call without args keeps the null set above.
  if (auto args = call.find("args"); args != call.end()) read.args = std::move(*args);
  return read;
}

}  // namespace yf
