/*
 * Checks how presses become permissions. A press reported through user_input can back one open,
 * spent by take, or a navigation, which turns it into a grant for one address that claim then uses
 * up. The first test drives take alone; the second runs each row's steps on a fresh ledger and
 * claims one address twice.
 */
#include <yf/user_gestures.hpp>

#include <gtest/gtest.h>

namespace yf {
namespace {

TEST(GestureLedger, GivesOneTurnPerPress) {
  GestureLedger ledger;
  EXPECT_FALSE(ledger.take());  // nothing pressed yet
  ledger.user_input();
  EXPECT_TRUE(ledger.take());
  EXPECT_FALSE(ledger.take());  // a script clicking many links in one handler gets one
  ledger.user_input();
  ledger.user_input();  // presses do not add up
  EXPECT_TRUE(ledger.take());
  EXPECT_FALSE(ledger.take());
}

TEST(GestureLedger, LetsOneDownloadOfAPressStart) {
  const struct {
    const char* what;
    // The lambdas capture nothing, so they convert to this plain function pointer and act only on
    // the ledger passed in.
    void (*steps)(GestureLedger&);
    std::string_view download;
    bool allowed;
  } cases[] = {
      {"no press", [](GestureLedger& l) { l.navigation("http://s/dl"); }, "http://s/dl", false},
      {"a press",
       [](GestureLedger& l) {
         l.user_input();
         l.navigation("http://s/dl");
       },
       "http://s/dl", true},
      {"another address",
       [](GestureLedger& l) {
         l.user_input();
         l.navigation("http://s/dl");
       },
       "http://s/x", false},
      {"the press's later navigation takes the place",
       [](GestureLedger& l) {
         // The grant moves from 1 to 2 and does not double: this row may claim 2, and the next
         // row, after the same steps, may not claim 1.
         l.user_input();
         l.navigation("http://s/1");
         l.navigation("http://s/2");
       },
       "http://s/2", true},
      {"whose earlier one has lost it",
       [](GestureLedger& l) {
         l.user_input();
         l.navigation("http://s/1");
         l.navigation("http://s/2");
       },
       "http://s/1", false},
      {"a press used for an open",
       [](GestureLedger& l) {
         l.user_input();
         (void)l.take();
         l.navigation("http://s/dl");
       },
       "http://s/dl", false},
      {"a navigation after the next press's open keeps the earlier grant",
       [](GestureLedger& l) {
         l.user_input();
         l.navigation("http://s/dl");
         // This press is spent by take, so the navigation after it has none to use and must leave
         // the grant for dl alone.
         l.user_input();
         (void)l.take();
         l.navigation("http://s/other");
       },
       "http://s/dl", true},
      {"redirected",
       [](GestureLedger& l) {
         // The grant follows the redirect, so the final address is the one to claim.
         l.user_input();
         l.navigation("http://s/dl");
         l.redirected("http://cdn/file");
       },
       "http://cdn/file", true},
      {"a redirect grants nothing", [](GestureLedger& l) { l.redirected("http://s/dl"); },
       "http://s/dl", false},
      {"the client's own download",
       [](GestureLedger& l) {
         l.user_input();
         EXPECT_TRUE(l.allow_download("http://s/img.png"));
       },
       "http://s/img.png", true},
      {"the client's own download without a press",
       [](GestureLedger& l) { EXPECT_FALSE(l.allow_download("http://s/img.png")); },
       "http://s/img.png", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GestureLedger ledger;
    c.steps(ledger);
    EXPECT_EQ(ledger.claim(c.download), c.allowed);
    // In the refused rows this also shows that a failed claim leaves no grant behind.
    EXPECT_FALSE(ledger.claim(c.download));  // used up
  }
}

}  // namespace
}  // namespace yf
