// Where a window that shows the landing page and the community site in one web view goes when
// the site is lost or the engine's process ends, and what it tells the landing page then: the
// address to return to, how many loads of the site failed in a row, and whether the ends repeat.
// The platform layer says what happened; which failures mean the site is lost is its part too.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <yf/site_return.hpp>

namespace yf {

// The landing page to open after an engine end, and whether the ends repeat (the third within a
// minute), so that the window can stop following them.
struct EngineEndLanding {
  std::string address;
  bool repeated = false;
};

// The line for the log that says why the landing page came back: the engine's process of the
// page shown ended, `process` naming which ("its renderer", "the browser process", ...).
std::string engine_end_report(std::string_view process, const EngineEndLanding& landing);

class SiteRecovery {
 public:
  // `start_address`: the landing page's full address; `site_origin`: the site it hands over to,
  // empty when the window hands over to none.
  SiteRecovery(std::string start_address, std::string site_origin);

  // A main-frame load of `address` failed for a network reason, or on a refused certificate
  // (`why`), while `shown` was the committed document. The landing page to open, when the load
  // was the site's (its own address, or any address while the site showed); nothing otherwise.
  std::optional<std::string> after_network_failure(std::string_view address, std::string_view shown,
                                                   SiteFailure why);

  // A document committed at `address`: one of the site's ends the failures in a row.
  void committed(std::string_view address);

  // The engine's process of the shown document `shown` ended at `now`: the landing page to open.
  // It returns to the site's address that showed, else to the address the landing page was
  // returning to, else to the site's root; the third end within a minute adds "crashed=1".
  EngineEndLanding after_engine_end(std::string_view shown, EngineEnds::Clock::time_point now);

  unsigned failures() const { return failures_; }

 private:
  std::string open_landing(std::string address, std::string return_address);

  std::string start_address_;
  std::string site_origin_;
  unsigned failures_ = 0;
  std::string landing_return_;  // where the landing page opened last was returning to
  EngineEnds ends_;
};

}  // namespace yf
