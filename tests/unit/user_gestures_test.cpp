#include <yf/user_gestures.hpp>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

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

// One turn a press, shared by every kind of action, each taking it within its window of time.
TEST(GestureLedger, GivesEachPressOneActionWithinTheActionsWindow) {
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  const GestureLedger::Clock::time_point t0{seconds(100)};
  enum class Step { press, replace_page, take_marked, take_print };
  const struct {
    const char* what;
    std::vector<std::pair<Step, milliseconds>> steps;  // what happens, and when after t0
    std::vector<bool> granted;                         // the answers of the takes, in order
  } cases[] = {
      {"a print right after a press",
       {{Step::press, {}}, {Step::take_print, milliseconds(10)}},
       {true}},
      {"a print at the end of its window",
       {{Step::press, {}}, {Step::take_print, seconds(5)}},
       {true}},
      {"a print after its window",
       {{Step::press, {}}, {Step::take_print, seconds(5) + milliseconds(1)}},
       {false}},
      {"a late print leaves the turn to an action the engine marks",
       {{Step::press, {}}, {Step::take_print, seconds(6)}, {Step::take_marked, seconds(7)}},
       {false, true}},
      {"a second print of one press",
       {{Step::press, {}}, {Step::take_print, milliseconds(10)}, {Step::take_print, seconds(1)}},
       {true, false}},
      {"a print and an open of one press",
       {{Step::press, {}}, {Step::take_print, milliseconds(10)}, {Step::take_marked, seconds(1)}},
       {true, false}},
      {"an open and a print of one press",
       {{Step::press, {}}, {Step::take_marked, milliseconds(10)}, {Step::take_print, seconds(1)}},
       {true, false}},
      {"a new press gives a new window",
       {{Step::press, {}},
        {Step::take_print, milliseconds(10)},
        {Step::press, seconds(8)},
        {Step::take_print, seconds(12)}},
       {true, true}},
      {"the latest press counts for the window",
       {{Step::press, {}}, {Step::press, seconds(4)}, {Step::take_print, seconds(8)}},
       {true}},
      {"a press does not outlive its page",
       {{Step::press, {}},
        {Step::replace_page, milliseconds(5)},
        {Step::take_print, milliseconds(10)},
        {Step::take_marked, milliseconds(10)}},
       {false, false}},
      {"a press on the new page counts",
       {{Step::replace_page, {}}, {Step::press, seconds(1)}, {Step::take_print, seconds(2)}},
       {true}},
      {"no press at all", {{Step::take_print, {}}, {Step::take_marked, {}}}, {false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GestureLedger ledger;
    std::vector<bool> granted;
    for (const auto& [step, after] : c.steps) {
      const auto now = t0 + after;
      switch (step) {
        case Step::press:
          ledger.user_input(now);
          break;
        case Step::replace_page:
          ledger.page_replaced();
          break;
        case Step::take_marked:
          granted.push_back(ledger.take(kMarkedByEngine, now));
          break;
        case Step::take_print:
          granted.push_back(ledger.take(kPrintRequest, now));
          break;
      }
    }
    EXPECT_EQ(granted, c.granted);
  }
}

TEST(GestureLedger, ReportsARefusedOpenWithItsAddressCut) {
  EXPECT_EQ(refused_open_report("https://example.com/a"),
            "refused to open https://example.com/a: a user's gesture opens one link at most");
  const std::string huge = "data:text/plain," + std::string(5000, 'x');
  EXPECT_EQ(refused_open_report(huge),
            "refused to open " + huge.substr(0, 200) + ": a user's gesture opens one link at most");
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
