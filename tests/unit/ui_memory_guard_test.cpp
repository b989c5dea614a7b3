// The guard of the client's own process: a page is ended once it has taken the process past its
// bound, once, and never for memory that was there before it showed.
#include <gtest/gtest.h>

#include <yf/ui_memory_guard.hpp>

namespace yf {
namespace {

constexpr std::uint64_t MiB = UiMemoryGuard::kMiB;

TEST(UiMemoryGuard, TheBoundIsAnAllowanceOverTheMemoryAtShowingUnderACeiling) {
  struct Case {
    const char* name;
    std::uint64_t shown_at;
    std::uint64_t bound;
  };
  for (const auto& c : {
           Case{"a fresh client", 40 * MiB, 552 * MiB},
           Case{"the allowance reaches the ceiling", 600 * MiB, 1024 * MiB},
           Case{"just under the ceiling: the least growth", 950 * MiB, 1078 * MiB},
           Case{"above the ceiling: the least growth", 1500 * MiB, 1628 * MiB},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UiMemoryGuard::bound_for(c.shown_at), c.bound);
    UiMemoryGuard guard;
    guard.page_shown(c.shown_at);
    EXPECT_EQ(guard.bound(), c.bound);
    EXPECT_EQ(guard.reading(c.bound), std::nullopt) << "at the bound";
    const auto excess = guard.reading(c.bound + 1);
    ASSERT_TRUE(excess);
    EXPECT_EQ(excess->used, c.bound + 1);
    EXPECT_EQ(excess->bound, c.bound);
  }
}

TEST(UiMemoryGuard, APageIsEndedOnceAndTheNextPageGetsABoundOfItsOwn) {
  UiMemoryGuard guard;
  EXPECT_EQ(guard.reading(4096 * MiB), std::nullopt) << "nothing shown yet";
  guard.page_shown(40 * MiB);
  EXPECT_EQ(guard.reading(300 * MiB), std::nullopt);
  ASSERT_TRUE(guard.reading(700 * MiB));
  // Its engine process is ending; the memory it built goes some time later.
  EXPECT_EQ(guard.reading(800 * MiB), std::nullopt) << "ended once";
  EXPECT_EQ(guard.bound(), std::nullopt);

  // The landing page shows while the memory is still high: it is not ended for it.
  guard.page_shown(800 * MiB);
  EXPECT_EQ(guard.reading(900 * MiB), std::nullopt);
  // The site again, once the memory has gone.
  guard.page_shown(45 * MiB);
  EXPECT_EQ(guard.reading(500 * MiB), std::nullopt);
  EXPECT_TRUE(guard.reading(600 * MiB));
}

TEST(UiMemoryGuard, NothingShownEndsNothing) {
  UiMemoryGuard guard;
  guard.page_shown(40 * MiB);
  guard.nothing_shown();
  EXPECT_EQ(guard.reading(2048 * MiB), std::nullopt);
}

TEST(UiMemoryGuard, TheReportSaysHowFarAndWhatIsDone) {
  EXPECT_EQ((UiMemoryExcess{612 * MiB, 552 * MiB + 5}.report()),
            "the page shown made the client's own process grow to 612 MiB of private memory, "
            "past its bound of 552 MiB: its engine process is ended");
  // Within the same MiB as its bound, the use still reads as past it.
  EXPECT_EQ((UiMemoryExcess{608 * MiB + 7, 608 * MiB + 3}.report()),
            "the page shown made the client's own process grow to 609 MiB of private memory, "
            "past its bound of 608 MiB: its engine process is ended");
}

}  // namespace
}  // namespace yf
