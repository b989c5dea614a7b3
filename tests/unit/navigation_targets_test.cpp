/*
 * Checks how NavigationTargets pairs a navigation's id with its address: started records or
 * replaces it, and completed hands it out once, then answers with an empty string.
 */
#include <yf/navigation_targets.hpp>

#include <gtest/gtest.h>

#include <string>

namespace yf {
namespace {

TEST(NavigationTargets, ACompletedNavigationNamesItsLatestAddressOnce) {
  NavigationTargets targets;
  targets.started(1, "https://s/a");
  targets.started(2, "https://s/b");
  targets.started(1, "https://s/a-redirected");  // a redirect of the first
  EXPECT_EQ(targets.completed(1), "https://s/a-redirected");
  EXPECT_EQ(targets.completed(1), "");  // completed already
  EXPECT_EQ(targets.completed(3), "");  // never started
  EXPECT_EQ(targets.completed(2), "https://s/b");
}

TEST(NavigationTargets, KeepsOnlyTheLatestFew) {
  NavigationTargets targets;
  // Starts one navigation more than is kept, so exactly one, id 1, has to give way while id 2
  // becomes the oldest.
  for (std::uint64_t id = 1; id <= NavigationTargets::kKept + 1; ++id)
    targets.started(id, "https://s/" + std::to_string(id));
  EXPECT_EQ(targets.completed(1), "");  // the oldest went
  EXPECT_EQ(targets.completed(2), "https://s/2");
  EXPECT_EQ(targets.completed(NavigationTargets::kKept + 1),
            "https://s/" + std::to_string(NavigationTargets::kKept + 1));
  targets.clear();
  EXPECT_EQ(targets.completed(3), "");
}

}  // namespace
}  // namespace yf
