/*
 * Converts JSON values to the C++ types that commands take, without coercing between kinds: the
 * string "5" is no number and 1 is no boolean. The integer conversions share `whole_number`, which
 * does the range check before narrowing. A mismatch comes back as an error whose text starts with
 * the caller's name for the value.
 */
#include "arguments.hpp"

#include <limits>
#include <optional>

namespace yf::commands {

template <>
Result<std::string> convert<std::string>(const Json& value, std::string_view what) {
  if (!value.is_string()) return Error{std::string(what) + " must be a string"};
  return value.get<std::string>();
}

template <>
Result<bool> convert<bool>(const Json& value, std::string_view what) {
  if (!value.is_boolean()) return Error{std::string(what) + " must be true or false"};
  return value.get<bool>();
}

template <>
Result<double> convert<double>(const Json& value, std::string_view what) {
  // Accepts integers as well as fractions, so 2 and 2.5 both pass.
  if (!value.is_number()) return Error{std::string(what) + " must be a number"};
  return value.get<double>();
}

namespace {

// A whole number in [low, high], whether the JSON value holds it signed or unsigned.
std::optional<std::int64_t> whole_number(const Json& value, std::int64_t low, std::int64_t high) {
  // Must come before the signed case, because the JSON library also reports unsigned values as
  // integers, and reading a very large one as signed would change its value.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    // `high` must not be negative, or the cast would make it huge. Once the number is known to be
    // at most `high`, casting it to signed for the comparison with `low` loses nothing.
    if (number <= static_cast<std::uint64_t>(high) && static_cast<std::int64_t>(number) >= low)
      return static_cast<std::int64_t>(number);
    return std::nullopt;
  }
  if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    if (number >= low && number <= high) return number;
  }
  // Floating-point values end here too, so 3.0 is refused although it has no fraction.
  return std::nullopt;
}

}  // namespace

template <>
Result<std::int32_t> convert<std::int32_t>(const Json& value, std::string_view what) {
  using limits = std::numeric_limits<std::int32_t>;
  if (auto number = whole_number(value, limits::min(), limits::max()))
    return static_cast<std::int32_t>(*number);
  return Error{std::string(what) + " must be a whole number between " +
               std::to_string(limits::min()) + " and " + std::to_string(limits::max())};
}

template <>
Result<std::uint32_t> convert<std::uint32_t>(const Json& value, std::string_view what) {
  // Kept in 64 bits so that the bound 4294967295 fits; 4294967296 and -1 are both refused.
  constexpr std::int64_t kMax = std::numeric_limits<std::uint32_t>::max();
  if (auto number = whole_number(value, 0, kMax)) return static_cast<std::uint32_t>(*number);
  return Error{std::string(what) + " must be a whole number between 0 and " + std::to_string(kMax)};
}

template <>
Result<std::vector<std::uint8_t>> convert<std::vector<std::uint8_t>>(const Json& value,
                                                                     std::string_view what) {
  const std::string message = std::string(what) + " must be an array of bytes (0 to 255)";
  if (!value.is_array()) return Error{message};
  std::vector<std::uint8_t> bytes;
  bytes.reserve(value.size());
  for (const Json& item : value) {
    auto byte = whole_number(item, 0, 255);
    // One bad item fails the whole array: [1, 300] gives an error, not a shortened result.
    if (!byte) return Error{message};
    bytes.push_back(static_cast<std::uint8_t>(*byte));
  }
  return bytes;
}

template <>
Result<std::vector<std::string>> convert<std::vector<std::string>>(const Json& value,
                                                                   std::string_view what) {
  const std::string message = std::string(what) + " must be an array of strings";
  if (!value.is_array()) return Error{message};
  std::vector<std::string> strings;
  for (const Json& item : value) {
    if (!item.is_string()) return Error{message};
    strings.push_back(item.get<std::string>());
  }
  return strings;
}

template <>
Result<Json> convert<Json>(const Json& value, std::string_view) {
  // Hands the value through unchanged for commands that inspect its shape themselves, so it cannot
  // fail.
  return value;
}

// Null passes here, yet a command with a required field still fails later, since `required`
// reports the field as missing when the arguments are not an object.
Result<void> expect_object(const Json& args) {
  if (args.is_null() || args.is_object()) return success();
  return Error{"the arguments must be an object"};
}

}  // namespace yf::commands
