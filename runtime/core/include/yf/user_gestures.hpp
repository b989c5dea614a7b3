// The bookkeeping behind "one action per user gesture": a remote page may start a download or an
// external open only from a user's click or key press, and only one per press.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace yf {

class GestureLedger {
 public:
  // A real click or key press reached the view.
  void user_input() {
    armed_ = true;
    ++presses_;
  }
  // An action that the engine says a gesture started asks for its turn: the first one after each
  // press gets it, the rest are refused.
  bool take() { return std::exchange(armed_, false); }

  // A navigation that the engine says a gesture started, to `address`: the press's turn makes
  // it the one that may become a download. A later navigation of the same press takes its place
  // (in a frame, each navigation cancels the one before), so one press still downloads once.
  void navigation(std::string address);
  // The allowed request was redirected to `address`.
  void redirected(std::string address);
  // Lets `address` download once if the press's turn is still there (a download that the user
  // asked the client itself for).
  bool allow_download(std::string address);
  // Whether a download of `address` may start; uses up the permission.
  bool claim(std::string_view address);

 private:
  struct Grant {
    std::string address;
    std::uint64_t press;
  };
  bool armed_ = false;
  std::uint64_t presses_ = 0;
  std::optional<Grant> granted_;
};

}  // namespace yf
