/*
 * Chooses the landing address to open when the site is lost, either by a failed load or by the end
 * of an engine process. The methods share a failure count and a return address: a lost load raises
 * the count, a commit on the site's origin or an engine end clears it, and each landing opened
 * replaces the return address.
 */
#include <yf/site_recovery.hpp>

#include <utility>

#include <yf/url.hpp>

namespace yf {

std::string engine_end_report(std::string_view process, const EngineEndLanding& landing) {
  return "the engine process of the page shown ended (" + std::string(process) +
         "): the landing page again" +
         (landing.repeated ? ", which stays: it is the third end within a minute" : "");
}

SiteRecovery::SiteRecovery(std::string start_address, std::string site_origin)
    : start_address_(std::move(start_address)), site_origin_(std::move(site_origin)) {}

std::string SiteRecovery::open_landing(std::string address, std::string return_address) {
  landing_return_ = std::move(return_address);
  return address;
}

std::optional<std::string> SiteRecovery::after_network_failure(std::string_view address,
                                                               std::string_view shown,
                                                               SiteFailure why) {
  if (site_origin_.empty()) return std::nullopt;
  // One of the two must be on the site's origin; a failure between foreign pages opens no landing
  // and leaves the count alone.
  if (!is_on_origin(address, site_origin_) && !is_on_origin(shown, site_origin_))
    return std::nullopt;
  ++failures_;
  return open_landing(landing_address_for_lost_site(start_address_, address, failures_, why),
                      std::string(address));
}

void SiteRecovery::committed(std::string_view address) {
  if (is_on_origin(address, site_origin_)) failures_ = 0;
}

EngineEndLanding SiteRecovery::after_engine_end(std::string_view shown,
                                                EngineEnds::Clock::time_point now) {
  // Recorded before the branch, so that ends count towards a repeat with or without a site.
  const bool repeated = ends_.record(now);
  if (site_origin_.empty())
    return {open_landing(repeated ? start_address_ + "?crashed=1" : start_address_, {}), repeated};
  // When the page shown is off the site, as the landing page is, the address kept by the last
  // landing is used, and failing that the site's root.
  std::string back = is_on_origin(shown, site_origin_) ? std::string(shown) : landing_return_;
  if (back.empty()) back = site_origin_ + "/";
  failures_ = 0;
  return {open_landing(landing_address_after_engine_end(start_address_, back, repeated), back),
          repeated};
}

}  // namespace yf
