// The focus operation of main-window activation: the decision when to ask the system for the
// foreground and how to get past its foreground lock. The platform layer supplies the steps.
#pragma once

namespace yf {

class ForegroundTarget {
 public:
  virtual ~ForegroundTarget() = default;
  virtual bool hidden() const = 0;
  virtual bool minimised() const = 0;
  virtual bool is_foreground() const = 0;
  // Asks the system to make the window the foreground window; false when it refused.
  virtual bool request_foreground() = 0;
  // A synthetic press and release of the left Alt key. The system lets a process that has just
  // seen input take the foreground.
  virtual void tap_alt_key() = 0;
};

// Does nothing for a hidden or minimised window or for the window that already has the
// foreground. Otherwise requests the foreground once; if the system refuses, taps the Alt key
// and requests it once more, ignoring the outcome.
void bring_to_foreground(ForegroundTarget& target);

}  // namespace yf
