/*
 * Makes one user gesture pay for one link. take() spends the armed gesture if it is recent enough,
 * navigation() and allow_download() turn it into a grant for an address, redirected() moves the
 * grant along, and claim() uses it up.
 */
#include <yf/user_gestures.hpp>

namespace yf {
namespace {

constexpr std::size_t kReportedAddressLength = 200;

}  // namespace

std::string refused_open_report(std::string_view address) {
  return "refused to open " + std::string(address.substr(0, kReportedAddressLength)) +
         ": a user's gesture opens one link at most";
}

bool GestureLedger::take(GestureWindow window, Clock::time_point now) {
  if (!armed_ || (window.within && now - pressed_at_ > *window.within)) return false;
  armed_ = false;
  return true;
}

void GestureLedger::navigation(std::string address) {
  if (take()) {
    granted_ = Grant{std::move(address), presses_};
  } else if (granted_ && granted_->press == presses_) {
    // This press has already paid for a grant, so a further navigation moves that grant instead of
    // adding a second.
    granted_->address = std::move(address);
  }
}

void GestureLedger::redirected(std::string address) {
  if (granted_) granted_->address = std::move(address);
}

bool GestureLedger::allow_download(std::string address) {
  if (!take()) return false;
  granted_ = Grant{std::move(address), presses_};
  return true;
}

bool GestureLedger::claim(std::string_view address) {
  // A mismatch leaves the grant in place for a later claim.
  if (!granted_ || granted_->address != address) return false;
  granted_.reset();
  return true;
}

}  // namespace yf
