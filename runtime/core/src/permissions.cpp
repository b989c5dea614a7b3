/*
 * Finds the permission entry of a command and tests texts against the wildcard patterns of a
 * scope. Lookups scan the groups and their commands in order and return a pointer into the set, or
 * null when nothing matches, so the set must outlive the result.
 */
#include <yf/permissions.hpp>

namespace yf {

const PermissionGroup* PermissionSet::group(std::string_view name) const {
  for (const auto& g : groups)
    if (g.name == name) return &g;
  return nullptr;
}

const CommandPermission* PermissionSet::find(std::string_view command) const {
  // The first bar splits group from command: "a|b|c" looks for "b|c" in group "a".
  const auto bar = command.find('|');
  if (bar == std::string_view::npos) return nullptr;
  const PermissionGroup* g = group(command.substr(0, bar));
  if (!g) return nullptr;
  const auto name = command.substr(bar + 1);
  for (const auto& c : g->commands)
    if (c.name == name) return &c;
  return nullptr;
}

bool matches_pattern(std::string_view pattern, std::string_view text) {
  // Classic wildcard matching with backtracking to the last "*": linear in practice and never
  // recursive, so a long URL cannot exhaust the stack.
  std::size_t p = 0, t = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // Lets the last star take one more character and retries behind it. With "*ab" and "aab",
      // "b" fails against the second "a"; t returns to 1 and "ab" then matches.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// An empty scope allows nothing.
bool scope_allows(std::span<const std::string_view> scope, std::string_view text) {
  for (auto pattern : scope)
    if (matches_pattern(pattern, text)) return true;
  return false;
}

std::string not_allowed_text(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

std::string not_found_text(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

}  // namespace yf
