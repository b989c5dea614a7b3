// What to do about a page that does not respond, on both platforms. Engines say early and often
// that a page is busy (the Windows engine repeats its report every few seconds, WebKit's flag
// flips after a few seconds without an answer): a page busy for a moment, a large script, a long
// garbage collection, must not lose what the user typed. So the user is asked only once the page
// has stayed unresponsive for `kAskAfter` without a break, as browsers ask, and the page is ended
// (and loaded again) only when the user chooses so. Waiting asks again after another `kAskAfter`
// of the same; a page that responds again withdraws the question.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace yf {

class UnresponsivePage {
 public:
  using Clock = std::chrono::steady_clock;
  // Long enough for heavy but finite work (seconds, even on a slow machine), short enough that a
  // user facing a frozen window is offered a way out before closing the whole client.
  static constexpr std::chrono::seconds kAskAfter{10};

  // The question, the same on every platform.
  static constexpr std::string_view kQuestionTitle = "页面没有响应";
  static constexpr std::string_view kQuestionText =
      "这个页面已经有一段时间没有响应了。可以等它恢复，也可以重新加载页面（页面上还没保存的内容会"
      "丢失）。";
  static constexpr std::string_view kWaitLabel = "等待";
  static constexpr std::string_view kReloadLabel = "重新加载";

  enum class Action {
    none,      // nothing to do
    ask,       // ask the user: wait, or load the page again
    withdraw,  // take the question away: the page responds again
    end_page,  // end the page's process and load the page again
  };

  // The engine reports the page unresponsive, for the first time or again.
  Action unresponsive(Clock::time_point now);
  // The page responds again.
  Action responsive();
  // The user's answer to the question; `reload` false means wait.
  Action answered(bool reload, Clock::time_point now);
  // When, at the latest, the platform should report again (`unresponsive(now)`) so that the
  // question comes in time; none while the page responds or the question is shown.
  std::optional<Clock::duration> check_again_in(Clock::time_point now) const;
  bool asking() const { return asking_; }

 private:
  std::optional<Clock::time_point> since_;  // unresponsive without a break since then
  bool asking_ = false;
};

}  // namespace yf
