// The bookkeeping behind "one action per user gesture": a page may start a download, open a link
// with the system or ask for the print dialog only from a user's click or key press, and only one
// of them per press. Both platform layers feed the ledger of a view with the presses they see.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace yf {

// How long after its press an action may still take the press's turn. What the engine marks as
// started by a gesture (a navigation, a new window) needs no time of its own: the engine holds
// the gesture only briefly. A page's print request carries no such mark, so a press counts for it
// only for a few seconds.
struct GestureWindow {
  std::optional<std::chrono::milliseconds> within;
};
inline constexpr GestureWindow kMarkedByEngine{};
inline constexpr GestureWindow kPrintRequest{std::chrono::seconds(5)};

// The line that says an open with the system was refused: no press's turn was left for it. The
// address is cut, since a data: address can be megabytes long.
std::string refused_open_report(std::string_view address);

class GestureLedger {
 public:
  using Clock = std::chrono::steady_clock;

  // A real click or key press reached the view. Keys that ask for nothing (Esc, a modifier
  // alone) are no presses; the layers leave them out.
  void user_input(Clock::time_point now = Clock::now()) {
    armed_ = true;
    pressed_at_ = now;
    ++presses_;
  }
  // Another page committed in the view: a press belongs to the page it was made on.
  void page_replaced() { armed_ = false; }
  // An action asks for its turn: the first one after each press gets it, within the action's
  // window of time; the rest are refused and leave the turn where it is.
  bool take(GestureWindow window = kMarkedByEngine, Clock::time_point now = Clock::now());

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
  Clock::time_point pressed_at_{};
  std::uint64_t presses_ = 0;
  std::optional<Grant> granted_;
};

}  // namespace yf
