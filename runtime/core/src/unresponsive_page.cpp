/*
 * Decides when to ask about a page that stopped responding and when to withdraw the question.
 * since_ marks the start of the current stretch and asking_ an open question; while one is open,
 * no second is asked.
 */
#include <yf/unresponsive_page.hpp>

#include <utility>

namespace yf {

UnresponsivePage::Action UnresponsivePage::unresponsive(Clock::time_point now) {
  // Repeated reports keep the first time, so the stretch is measured from its start.
  if (!since_) since_ = now;
  if (asking_ || now - *since_ < kAskAfter) return Action::none;
  asking_ = true;
  return Action::ask;
}

UnresponsivePage::Action UnresponsivePage::responsive() {
  since_.reset();
  return std::exchange(asking_, false) ? Action::withdraw : Action::none;
}

UnresponsivePage::Action UnresponsivePage::answered(bool reload, Clock::time_point now) {
  if (!asking_) return Action::none;  // withdrawn meanwhile: the page is back
  asking_ = false;
  if (reload) {
    since_.reset();
    return Action::end_page;
  }
  since_ = now;  // waiting: another full stretch before the next question
  return Action::none;
}

std::optional<UnresponsivePage::Clock::duration> UnresponsivePage::check_again_in(
    Clock::time_point now) const {
  if (!since_ || asking_) return std::nullopt;
  const auto left = kAskAfter - (now - *since_);
  // An overdue check gives zero, not a negative delay.
  return left > Clock::duration::zero() ? left : Clock::duration::zero();
}

}  // namespace yf
