#include <yf/user_gestures.hpp>

namespace yf {

void GestureLedger::redirected(std::string address) {
  if (granted_) granted_ = std::move(address);
}

bool GestureLedger::claim(std::string_view address) {
  if (!granted_ || *granted_ != address) return false;
  granted_.reset();
  return true;
}

}  // namespace yf
