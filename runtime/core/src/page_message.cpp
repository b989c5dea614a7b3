#include <yf/page_message.hpp>

#include <cstdint>
#include <utility>

namespace yf {
namespace {

constexpr std::int64_t kLargestId = std::int64_t{1} << 53;  // exact in the page's numbers

Error malformed(std::string_view why) {
  return Error{"malformed call: " + std::string(why)};
}

bool is_short_text(const Json& value, std::size_t longest) {
  return value.is_string() && value.get_ref<const std::string&>().size() <= longest;
}

}  // namespace

bool is_call_id(const Json& id) {
  if (id.is_null()) return true;
  if (id.is_number_unsigned()) return id.get<std::uint64_t>() <= std::uint64_t(kLargestId);
  if (id.is_number_integer()) {
    const auto value = id.get<std::int64_t>();
    return value >= -kLargestId && value <= kLargestId;
  }
  return is_short_text(id, kCallIdLength);
}

Error oversized_page_call() {
  return malformed("larger than " + std::to_string(kPageMessageUnits) + " characters");
}

Result<PageCall> read_page_call(std::string_view text, CallAddress& address, DocumentToken token) {
  address = CallAddress{};
  if (text.size() > kPageMessageBytes) return oversized_page_call();
  // The parser itself reads iteratively; what it builds is copied, printed and destroyed by
  // recursion, so nothing deeper than the bound is kept.
  bool too_deep = false;
  const Json::parser_callback_t keep = [&too_deep](int depth, Json::parse_event_t event, Json&) {
    const bool opens =
        event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
    if (opens && depth >= kPageMessageDepth) {
      too_deep = true;
      return false;
    }
    return true;
  };
  Json call = Json::parse(text, keep, /*allow_exceptions=*/false);
  if (call.is_discarded()) return malformed("not JSON");
  if (!call.is_object()) return malformed("not an object");
  // Both parts of the address are read before either is judged: a refusal for a bad id still
  // reaches the document, and one for a bad token still names the call.
  const auto given_id = call.find("id");
  const bool id_valid = given_id == call.end() || is_call_id(*given_id);
  if (given_id != call.end() && id_valid) address.id = *given_id;
  const auto given_token = call.find("document");
  const bool token_valid = given_token == call.end()
                               ? token == DocumentToken::optional
                               : is_short_text(*given_token, kCallIdLength) &&
                                     !given_token->get_ref<const std::string&>().empty();
  if (given_token != call.end() && token_valid) address.document = *given_token;
  if (!id_valid)
    return malformed("'id' must be an integer or a string of at most " +
                     std::to_string(kCallIdLength) + " bytes");
  if (!token_valid)
    return malformed("'document' must be a string of 1 to " + std::to_string(kCallIdLength) +
                     " bytes");
  if (too_deep)
    return malformed("nested deeper than " + std::to_string(kPageMessageDepth) + " levels");
  auto command = call.find("command");
  if (command == call.end() || !is_short_text(*command, kCommandNameLength))
    return malformed("'command' must be a string of at most " + std::to_string(kCommandNameLength) +
                     " bytes");
  PageCall read{.id = address.id,
                .document = address.document.is_string() ? address.document.get<std::string>() : "",
                .command = command->get<std::string>(),
                .args = nullptr};
  if (auto args = call.find("args"); args != call.end()) read.args = std::move(*args);
  return read;
}

}  // namespace yf
