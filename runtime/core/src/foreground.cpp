#include <yf/foreground.hpp>

namespace yf {

void bring_to_foreground(ForegroundTarget& target) {
  // A minimised window stays minimised: focusing it would restore it.
  if (target.hidden() || target.minimised() || target.is_foreground()) return;
  if (target.request_foreground()) return;
  target.tap_alt_key();
  (void)target.request_foreground();
}

}  // namespace yf
