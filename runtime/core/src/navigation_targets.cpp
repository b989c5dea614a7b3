/*
 * Remembers the address each navigation started with until it completes. At kKept entries the
 * oldest is dropped, so unfinished navigations cannot pile up.
 */
#include <yf/navigation_targets.hpp>

#include <algorithm>

namespace yf {

void NavigationTargets::started(std::uint64_t id, std::string address) {
  // Runs before the size check, so restarting a known id pushes out no other.
  std::erase_if(targets_, [id](const auto& target) { return target.first == id; });
  if (targets_.size() == kKept) targets_.pop_front();
  targets_.emplace_back(id, std::move(address));
}

std::string NavigationTargets::completed(std::uint64_t id) {
  const auto found = std::find_if(targets_.begin(), targets_.end(),
                                  [id](const auto& target) { return target.first == id; });
  if (found == targets_.end()) return {};
  std::string address = std::move(found->second);
  targets_.erase(found);
  return address;
}

}  // namespace yf
