// Reading command arguments with clear messages instead of exceptions.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <yf/command.hpp>

namespace yf::facilities {

// Success may hold a null pointer, which means absent; that happens only when required is false. A
// JSON null counts as absent too. The pointer leads into args and is valid only as long as args
// is. Null arguments pass for an optional key, while a list or a text fails either way.
inline Result<const Json*> member(const Json& args, std::string_view key, bool required) {
  if (!args.is_object()) {
    if (!required && args.is_null()) return nullptr;
    return Error{"the arguments must be an object"};
  }
  auto found = args.find(key);
  if (found == args.end() || found->is_null()) {
    if (required) return Error{"missing argument '" + std::string(key) + "'"};
    return nullptr;
  }
  return &*found;
}

// Absent and empty stay apart: a missing key gives no value, "" gives an empty string.
inline Result<std::optional<std::string>> optional_string(const Json& args, std::string_view key) {
  auto value = member(args, key, false);
  if (!value) return value.error();
  if (!*value) return std::optional<std::string>{};
  if (!(*value)->is_string()) return Error{"argument '" + std::string(key) + "' must be a string"};
  return std::optional<std::string>((*value)->get<std::string>());
}

inline Result<std::string> required_string(const Json& args, std::string_view key) {
  auto value = member(args, key, true);
  if (!value) return value.error();
  // Needs no null check, since member was asked for a required key.
  if (!(*value)->is_string()) return Error{"argument '" + std::string(key) + "' must be a string"};
  return (*value)->get<std::string>();
}

// The fallback covers only a missing or null value; 1 or "true" is an error.
inline Result<bool> optional_bool(const Json& args, std::string_view key, bool fallback) {
  auto value = member(args, key, false);
  if (!value) return value.error();
  if (!*value) return fallback;
  if (!(*value)->is_boolean())
    return Error{"argument '" + std::string(key) + "' must be a boolean"};
  return (*value)->get<bool>();
}

}  // namespace yf::facilities
