// Where the window goes when the community site is lost: back to the landing page, which carries
// the address the user was trying to reach and how many loads of the site failed in a row.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace yf {

// Why a load of the site failed. The landing page's own probes cannot tell a refused certificate
// (a man in the middle, a network's sign-in page answering for the site) from a network that
// does not reach the site; the engine can, and each platform layer maps its engine's errors here.
enum class SiteFailure { network, certificate_refused };

// The landing page after a load of the site failed at launch, before any page of it showed:
// `start_page` itself for a network failure, which the page finds out for itself, and
// `start_page` with the query "cert=1" for a refused certificate, which it could not. The page
// reads its flags once, at start, so the window tells it by the address of a fresh landing page:
// the page stays a document that calls nothing native, like its other flags.
std::string landing_address_for_failed_launch(std::string_view start_page, SiteFailure why);

// `start_page` with the query "return=<address>&failed=<failures>", the address percent-encoded
// so that it survives as one query value, and "&cert=1" when the load failed on the site's
// certificate. The landing page decides whether to trust it.
std::string landing_address_for_lost_site(std::string_view start_page, std::string_view address,
                                          unsigned failures,
                                          SiteFailure why = SiteFailure::network);

// `start_page` after the engine process of a view ended (crash, kill, out of memory): the query
// "return=<address>&failed=0", so that the landing page checks at once and goes back to the
// address, plus "&crashed=1" when the ends repeat, so that it stays and says so instead.
std::string landing_address_after_engine_end(std::string_view start_page, std::string_view address,
                                             bool repeated);

// The ends of a window's engine processes: three within a minute make a loop that the window
// stops following.
class EngineEnds {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kLoop = 3;
  static constexpr std::chrono::seconds kWithin{60};

  // Records an end at `now`; true when it is at least the third within `kWithin`.
  bool record(Clock::time_point now);

 private:
  std::array<Clock::time_point, kLoop> ends_{};  // the latest ends, oldest first
  std::size_t count_ = 0;
};

}  // namespace yf
