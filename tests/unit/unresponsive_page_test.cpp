// The question about a page that does not respond: asked only after a stretch without a break,
// the page ended only on the user's word.
#include <gtest/gtest.h>

#include <yf/unresponsive_page.hpp>

namespace yf {
namespace {

using Action = UnresponsivePage::Action;
using namespace std::chrono_literals;

const UnresponsivePage::Clock::time_point t0{};
constexpr auto kAsk = UnresponsivePage::kAskAfter;

TEST(UnresponsivePage, RepeatedReportsAskOnceTheStretchIsLongEnoughAndNeverEndThePage) {
  UnresponsivePage page;
  for (auto at : {0s, 3s, 6s, 9s})
    EXPECT_EQ(page.unresponsive(t0 + at), Action::none) << at.count();
  EXPECT_EQ(page.check_again_in(t0 + 9s), kAsk - 9s);
  EXPECT_EQ(page.unresponsive(t0 + kAsk), Action::ask);
  EXPECT_TRUE(page.asking());
  EXPECT_EQ(page.unresponsive(t0 + kAsk + 3s), Action::none) << "asked once";
  EXPECT_EQ(page.check_again_in(t0 + kAsk + 3s), std::nullopt);
}

TEST(UnresponsivePage, AResponseBetweenReportsStartsTheStretchAgain) {
  UnresponsivePage page;
  page.unresponsive(t0);
  EXPECT_EQ(page.responsive(), Action::none);
  EXPECT_EQ(page.check_again_in(t0 + 1s), std::nullopt);
  EXPECT_EQ(page.unresponsive(t0 + kAsk), Action::none);
  EXPECT_EQ(page.unresponsive(t0 + 2 * kAsk - 1s), Action::none);
  EXPECT_EQ(page.unresponsive(t0 + 2 * kAsk), Action::ask);
}

TEST(UnresponsivePage, TheAnswerDecides) {
  struct Case {
    const char* name;
    bool reload;
    Action answer;
    bool asks_again_after_another_stretch;
  };
  for (const auto& c :
       {Case{"wait", false, Action::none, true}, Case{"reload", true, Action::end_page, false}}) {
    SCOPED_TRACE(c.name);
    UnresponsivePage page;
    page.unresponsive(t0);
    ASSERT_EQ(page.unresponsive(t0 + kAsk), Action::ask);
    EXPECT_EQ(page.answered(c.reload, t0 + kAsk + 2s), c.answer);
    EXPECT_FALSE(page.asking());
    EXPECT_EQ(page.unresponsive(t0 + 2 * kAsk + 1s), Action::none);
    EXPECT_EQ(page.unresponsive(t0 + 2 * kAsk + 2s),
              c.asks_again_after_another_stretch ? Action::ask : Action::none);
  }
}

TEST(UnresponsivePage, APageThatRespondsWhileAskedWithdrawsTheQuestionAndALateAnswerDoesNothing) {
  UnresponsivePage page;
  page.unresponsive(t0);
  ASSERT_EQ(page.unresponsive(t0 + kAsk), Action::ask);
  EXPECT_EQ(page.responsive(), Action::withdraw);
  EXPECT_EQ(page.answered(true, t0 + kAsk + 1s), Action::none);
  EXPECT_EQ(page.responsive(), Action::none);
}

}  // namespace
}  // namespace yf
