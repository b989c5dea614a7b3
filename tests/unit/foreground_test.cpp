/*
 * Drives bring_to_foreground against a scripted window and compares the exact sequence of steps it
 * takes. A test sets the window state and the list of answers first, then makes the call, and
 * finally reads the recorded steps. Answers are matched to requests by how many foreground
 * requests were recorded before, so a target serves one call and is built anew for each case.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <yf/foreground.hpp>

namespace yf {
namespace {

// A window whose state the test sets and whose requests it records; the system grants the
// foreground only as often as `grants` says.
class RecordingTarget final : public ForegroundTarget {
 public:
  bool is_hidden = false;
  bool is_minimised = false;
  bool has_foreground = false;
  std::vector<bool> grants;  // the system's answer to each foreground request, in order
  std::vector<std::string> steps;

  bool hidden() const override { return is_hidden; }
  bool minimised() const override { return is_minimised; }
  bool is_foreground() const override { return has_foreground; }
  bool request_foreground() override {
    // Counted before the push, so the first request has index 0 and reads grants[0]. The alt taps
    // in between do not shift the index: in foreground, alt, foreground the second request reads
    // grants[1].
    const bool granted = grant(count("foreground"));
    steps.push_back("foreground");
    return granted;
  }
  void tap_alt_key() override { steps.push_back("alt"); }

 private:
  std::size_t count(const std::string& step) const {
    return static_cast<std::size_t>(std::ranges::count(steps, step));
  }
  // Requests past the end of the list are refused, so an unexpected extra request still lands in
  // steps instead of reading out of bounds.
  bool grant(std::size_t request) const { return request < grants.size() && grants[request]; }
};

TEST(BringToForeground, LeavesAloneWhatActivationMustNotTouch) {
  const struct {
    const char* name;
    bool hidden, minimised, foreground;
  } cases[] = {
      {"hidden", true, false, false},
      {"minimised: it is not restored", false, true, false},
      {"already the foreground window: no flicker", false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingTarget target;
    target.is_hidden = c.hidden;
    target.is_minimised = c.minimised;
    target.has_foreground = c.foreground;
    target.grants = {true};
    bring_to_foreground(target);
    EXPECT_TRUE(target.steps.empty());
  }
}

TEST(BringToForeground, AsksOnceWhenTheSystemAgrees) {
  RecordingTarget target;
  target.grants = {true};
  bring_to_foreground(target);
  EXPECT_EQ(target.steps, (std::vector<std::string>{"foreground"}));
}

TEST(BringToForeground, TapsAltAndAsksOnceMoreWhenTheForegroundLockRefuses) {
  for (const bool second_granted : {true, false}) {
    SCOPED_TRACE(second_granted ? "second request granted" : "second request refused too");
    RecordingTarget target;
    target.grants = {false, second_granted};
    bring_to_foreground(target);
    // No further retries, whatever the second answer was.
    EXPECT_EQ(target.steps, (std::vector<std::string>{"foreground", "alt", "foreground"}));
  }
}

}  // namespace
}  // namespace yf
