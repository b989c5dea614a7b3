// The permission set of the pages: the catalogue of every command that the shell and its
// facilities define, and which of them local pages of the granted windows may call. The build
// turns the catalogue files into one constexpr PermissionSet; nothing is read at run time.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace yf {

struct CommandPermission {
  std::string_view name;  // without the group, e.g. "inner_size"
  bool granted = false;   // callable by local pages of the granted windows
  std::string_view doc{};
};

struct PermissionGroup {
  std::string_view name;  // e.g. "window"; full command names are "<group>|<command>"
  std::span<const CommandPermission> commands;
  // Facility-wide scope handed to the group's commands (the opener's link patterns).
  std::span<const std::string_view> scope_allow{};
};

struct PermissionSet {
  std::span<const PermissionGroup> groups{};
  // Window labels, or patterns with "*", of the windows whose local pages hold the grants.
  std::span<const std::string_view> windows{};

  const PermissionGroup* group(std::string_view name) const;
  // The catalogue entry of a full command name, or nothing when the catalogue lacks it.
  const CommandPermission* find(std::string_view command) const;
};

// Whether `text` matches `pattern`, where "*" stands for any run of characters (also none) and
// every other character for itself.
bool matches_pattern(std::string_view pattern, std::string_view text);

// Whether any pattern of `scope` matches `text`.
bool scope_allows(std::span<const std::string_view> scope, std::string_view text);

// The texts that a refused call rejects with.
std::string not_allowed_text(std::string_view command);
std::string not_found_text(std::string_view command);

}  // namespace yf
