// The bookkeeping behind "one action per user gesture": a remote page may start a download or an
// external open only from a user's click or key press, and only one per press.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace yf {

class GestureLedger {
 public:
  // A real click or key press reached the view.
  void user_input() { armed_ = true; }
  // An action that the engine says a gesture started asks for its turn: the first one after each
  // input gets it, the rest are refused.
  bool take() { return std::exchange(armed_, false); }

  // An allowed action asked for `address`: one download of it may start. A later grant replaces
  // an unused one.
  void grant(std::string address) { granted_ = std::move(address); }
  // The allowed request was redirected to `address`.
  void redirected(std::string address);
  // Whether a download of `address` may start; uses up the grant.
  bool claim(std::string_view address);

 private:
  bool armed_ = false;
  std::optional<std::string> granted_;
};

}  // namespace yf
