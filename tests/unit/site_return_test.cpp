/*
 * Checks the addresses that bring the landing page back after a failed launch, a lost site or an
 * ended engine process, and the count that spots a crash loop. What happened travels in the query:
 * return holds the page to go back to, failed a number, cert and crashed a flag. The address tests
 * compare whole strings, so the order of the parameters counts too; the last test feeds one
 * EngineEnds a series of times.
 */
#include <yf/site_return.hpp>

#include <gtest/gtest.h>

#include <vector>

namespace yf {
namespace {

TEST(LandingAddressForLostSite, CarriesTheAddressAsOneQueryValue) {
  // The percent sign is encoded as well: %E4 turns into %25E4, so decoding the value once gives
  // back the address exactly as it was. The encoded & keeps c=%E4 from becoming a parameter of the
  // landing page itself.
  EXPECT_EQ(landing_address_for_lost_site("yfapp://localhost/index.html",
                                          "https://bbs.example.test/t/1?a=b&c=%E4#x", 2),
            "yfapp://localhost/index.html?return=https%3A%2F%2Fbbs.example.test%2Ft%2F1%3Fa%3Db"
            "%26c%3D%25E4%23x&failed=2");
  // A query or fragment of the start page gives way to the new one.
  EXPECT_EQ(landing_address_for_lost_site("yfapp://localhost/index.html?x=1#y", "https://s/", 1),
            "yfapp://localhost/index.html?return=https%3A%2F%2Fs%2F&failed=1");
  // Bytes beyond ASCII are encoded one by one.
  EXPECT_EQ(landing_address_for_lost_site("yfapp://localhost/", "https://s/\xE6\x9B\x9C", 1),
            "yfapp://localhost/?return=https%3A%2F%2Fs%2F%E6%9B%9C&failed=1");
}

TEST(LandingAddress, SaysWhenTheSitesCertificateWasRefused) {
  using enum SiteFailure;
  EXPECT_EQ(landing_address_for_failed_launch("yfapp://localhost/index.html", network),
            "yfapp://localhost/index.html");
  EXPECT_EQ(
      landing_address_for_failed_launch("yfapp://localhost/index.html?x=1#y", certificate_refused),
      "yfapp://localhost/index.html?cert=1");
  EXPECT_EQ(landing_address_for_lost_site("yfapp://localhost/", "https://s/t", 3, network),
            "yfapp://localhost/?return=https%3A%2F%2Fs%2Ft&failed=3");
  EXPECT_EQ(
      landing_address_for_lost_site("yfapp://localhost/", "https://s/t", 3, certificate_refused),
      "yfapp://localhost/?return=https%3A%2F%2Fs%2Ft&failed=3&cert=1");
}

TEST(LandingAddressAfterEngineEnd, ChecksAtOnceAndStopsWhenTheEndsRepeat) {
  EXPECT_EQ(
      landing_address_after_engine_end("yfapp://localhost/index.html", "https://s/t?a=1", false),
      "yfapp://localhost/index.html?return=https%3A%2F%2Fs%2Ft%3Fa%3D1&failed=0");
  EXPECT_EQ(
      landing_address_after_engine_end("yfapp://localhost/index.html?x#y", "https://s/", true),
      "yfapp://localhost/index.html?return=https%3A%2F%2Fs%2F&failed=0&crashed=1");
}

TEST(EngineEnds, ThreeWithinAMinuteAreALoop) {
  using std::chrono::seconds;
  const EngineEnds::Clock::time_point t0{seconds(1000)};
  const struct {
    const char* name;
    std::vector<int> ends;  // seconds after t0, in order
    std::vector<bool> loops;
  } cases[] = {
      {"one end", {0}, {false}},
      {"three in a minute", {0, 20, 60}, {false, false, true}},
      {"spread over more than a minute", {0, 40, 61}, {false, false, false}},
      {"a fourth keeps the loop while three lie within a minute",
       {0, 10, 20, 70},
       {false, false, true, true}},
      {"an old end drops out", {0, 50, 100, 120}, {false, false, false, false}},
      {"a burst after a quiet hour", {0, 3600, 3601, 3602}, {false, false, false, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineEnds ends;
    // One object records all ends of a case. An end exactly 60 seconds after the first still
    // counts with it: 0, 20, 60 is a loop, 0, 40, 61 is not. In 0, 10, 20, 70 the first end has
    // dropped out by the last call, yet 10, 20 and 70 still make three.
    for (std::size_t i = 0; i < c.ends.size(); ++i)
      EXPECT_EQ(ends.record(t0 + seconds(c.ends[i])), c.loops[i]) << "end " << i;
  }
}

}  // namespace
}  // namespace yf
