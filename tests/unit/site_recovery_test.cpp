#include <yf/site_recovery.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace yf {
namespace {

constexpr char kStart[] = "http://yfapp.localhost/index.html";
constexpr char kSite[] = "https://bbs.example.test";

std::string lost(const char* address, unsigned failures) {
  return landing_address_for_lost_site(kStart, address, failures);
}

// What the window does, step by step, and the landing page each step opens (none: stays).
struct Step {
  enum Kind { fail, commit } kind;
  const char* address;
  const char* shown;  // fail: the committed document at the time
  std::optional<std::string> landing;
  SiteFailure why = SiteFailure::network;
};

TEST(SiteRecovery, NetworkFailuresOfTheSiteCountInARowUntilTheSiteCommits) {
  const struct {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"the hand-over fails, again and again",
       {{Step::fail, "https://bbs.example.test/", kStart, lost("https://bbs.example.test/", 1)},
        {Step::fail, "https://bbs.example.test/", kStart, lost("https://bbs.example.test/", 2)},
        {Step::fail, "https://bbs.example.test/", kStart, lost("https://bbs.example.test/", 3)}}},
      {"a page of the site commits: the count starts again",
       {{Step::fail, "https://bbs.example.test/t/1", kStart,
         lost("https://bbs.example.test/t/1", 1)},
        {Step::commit, "https://bbs.example.test/t/1", "", std::nullopt},
        {Step::fail, "https://bbs.example.test/t/2", "https://bbs.example.test/t/1",
         lost("https://bbs.example.test/t/2", 1)}}},
      {"a landing page or another site committing does not reset it",
       {{Step::fail, "https://bbs.example.test/", kStart, lost("https://bbs.example.test/", 1)},
        {Step::commit, kStart, "", std::nullopt},
        {Step::commit, "https://other.example.test/", "", std::nullopt},
        {Step::fail, "https://bbs.example.test/", kStart, lost("https://bbs.example.test/", 2)}}},
      {"a refused certificate counts in the same row, and the landing page is told",
       {{Step::fail, "https://bbs.example.test/", kStart, lost("https://bbs.example.test/", 1)},
        {Step::fail, "https://bbs.example.test/", kStart,
         landing_address_for_lost_site(kStart, "https://bbs.example.test/", 2,
                                       SiteFailure::certificate_refused),
         SiteFailure::certificate_refused},
        {Step::fail, "https://bbs.example.test/", kStart, lost("https://bbs.example.test/", 3)}}},
      {"an address off the site fails while the site shows: lost too",
       {{Step::fail, "https://cdn.example.test/x", "https://bbs.example.test/t/1",
         lost("https://cdn.example.test/x", 1)}}},
      {"off the site while no page of the site shows: not the site's",
       {{Step::fail, "https://other.example.test/", "https://other.example.test/a", std::nullopt},
        {Step::fail, "https://bbs.example.test.evil.test/", kStart, std::nullopt},
        // Nothing was counted for those.
        {Step::fail, "https://bbs.example.test/", kStart, lost("https://bbs.example.test/", 1)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SiteRecovery recovery(kStart, kSite);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      SCOPED_TRACE(i);
      if (step.kind == Step::commit)
        recovery.committed(step.address);
      else
        EXPECT_EQ(recovery.after_network_failure(step.address, step.shown, step.why), step.landing);
    }
  }
}

TEST(SiteRecovery, WithoutASiteNoFailureIsASiteLost) {
  SiteRecovery recovery(kStart, "");
  EXPECT_EQ(
      recovery.after_network_failure("https://bbs.example.test/", kStart, SiteFailure::network),
      std::nullopt);
  EXPECT_EQ(recovery.failures(), 0u);
}

TEST(SiteRecovery, AnEngineEndReturnsToWhatTheUserWasReaching) {
  using std::chrono::seconds;
  const EngineEnds::Clock::time_point t0{seconds(1000)};
  const std::string back_to_thread =
      landing_address_after_engine_end(kStart, "https://bbs.example.test/t/1", false);
  const struct {
    const char* name;
    const char* failed_before;  // a failed load of the site before the end, if any
    const char* shown;
    std::string landing;
  } cases[] = {
      {"a page of the site showed", nullptr, "https://bbs.example.test/t/1", back_to_thread},
      {"the landing page after a lost site", "https://bbs.example.test/t/1",
       "http://yfapp.localhost/index.html?return=x&failed=1", back_to_thread},
      {"the first landing page", nullptr, kStart,
       landing_address_after_engine_end(kStart, "https://bbs.example.test/", false)},
      {"a page off the site", nullptr, "https://other.example.test/",
       landing_address_after_engine_end(kStart, "https://bbs.example.test/", false)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SiteRecovery recovery(kStart, kSite);
    if (c.failed_before)
      recovery.after_network_failure(c.failed_before, kStart, SiteFailure::network);
    const EngineEndLanding landing = recovery.after_engine_end(c.shown, t0);
    EXPECT_EQ(landing.address, c.landing);
    EXPECT_FALSE(landing.repeated);
    // The landing page checks at once: the failures in a row start again.
    EXPECT_EQ(recovery.failures(), 0u);
  }
}

TEST(SiteRecovery, TheThirdEndWithinAMinuteSaysTheEndsRepeat) {
  using std::chrono::seconds;
  const EngineEnds::Clock::time_point t0{seconds(1000)};
  SiteRecovery recovery(kStart, kSite);
  const auto first = recovery.after_engine_end("https://bbs.example.test/t/1", t0);
  // The landing page of the first end shows when the next end comes: it keeps the address.
  const auto second = recovery.after_engine_end(first.address, t0 + seconds(10));
  const auto third = recovery.after_engine_end(second.address, t0 + seconds(20));
  EXPECT_EQ(second.address, first.address);
  EXPECT_FALSE(second.repeated);
  EXPECT_EQ(third.address,
            landing_address_after_engine_end(kStart, "https://bbs.example.test/t/1", true));
  EXPECT_TRUE(third.repeated);

  SiteRecovery no_site(kStart, "");
  EXPECT_EQ(no_site.after_engine_end(kStart, t0).address, kStart);
  EXPECT_EQ(no_site.after_engine_end(kStart, t0 + seconds(1)).address, kStart);
  const auto looping = no_site.after_engine_end(kStart, t0 + seconds(2));
  EXPECT_EQ(looping.address, std::string(kStart) + "?crashed=1");
  EXPECT_TRUE(looping.repeated);
}

// The log says the same on both platforms, and says when the landing page will stay.
TEST(SiteRecovery, AnEngineEndIsReportedWithWhatHappensNext) {
  EXPECT_EQ(engine_end_report("its renderer", EngineEndLanding{"yfapp://localhost/", false}),
            "the engine process of the page shown ended (its renderer): the landing page again");
  EXPECT_EQ(engine_end_report("the browser process", EngineEndLanding{"yfapp://localhost/", true}),
            "the engine process of the page shown ended (the browser process): the landing page "
            "again, which stays: it is the third end within a minute");
}

}  // namespace
}  // namespace yf
