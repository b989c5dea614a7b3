// Reading a command's JSON arguments with clear messages for missing or mistyped fields.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <yf/command.hpp>
#include <yf/result.hpp>

namespace yf::commands {

// Converts one JSON value; `what` names it in the message ("argument 'label'").
template <typename T>
Result<T> convert(const Json& value, std::string_view what);

// The field `name` of the arguments object; missing, null or of another type is an error.
template <typename T>
Result<T> required(const Json& args, std::string_view name) {
  const std::string what = "argument '" + std::string(name) + "'";
  if (!args.is_object() || !args.contains(name) || args.at(name).is_null())
    return Error{"missing " + what};
  return convert<T>(args.at(name), what);
}

// The field `name`, or nothing when it is missing or null; another type is an error.
template <typename T>
Result<std::optional<T>> maybe(const Json& args, std::string_view name) {
  if (!args.is_object() || !args.contains(name) || args.at(name).is_null())
    return std::optional<T>();
  auto value = convert<T>(args.at(name), "argument '" + std::string(name) + "'");
  if (!value) return value.error();
  return std::optional<T>(std::move(value).value());
}

// Arguments must be an object; null stands for no arguments.
Result<void> expect_object(const Json& args);

}  // namespace yf::commands
