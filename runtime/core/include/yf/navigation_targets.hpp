// The addresses of a web view's top-level navigations while they run, by the engine's navigation
// id, for engines that name only the id when a navigation completes. A redirect keeps its id and
// replaces the address. Only the latest few are kept: a page that starts navigation after
// navigation leaves the oldest behind, which then complete with no address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>

namespace yf {

class NavigationTargets {
 public:
  static constexpr std::size_t kKept = 8;

  // Navigation `id` is heading for `address`.
  void started(std::uint64_t id, std::string address);
  // Navigation `id` has completed: its address, or empty when it is not known.
  std::string completed(std::uint64_t id);
  void clear() { targets_.clear(); }

 private:
  std::deque<std::pair<std::uint64_t, std::string>> targets_;  // oldest first
};

}  // namespace yf
