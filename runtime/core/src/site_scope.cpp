/*
 * Remembers the last address committed on the site's origin, starting with its root, and reports a
 * committed page of any origin other than the site's and the local one. Without a site origin it
 * reports nothing.
 */
#include <yf/site_scope.hpp>

#include <utility>

#include <yf/url.hpp>

namespace yf {
SiteScope::SiteScope(std::string site_origin, std::string local_origin)
    : site_origin_(std::move(site_origin)),
      local_origin_(std::move(local_origin)),
      return_address_(site_origin_.empty() ? std::string() : site_origin_ + "/") {}

std::optional<ForeignPage> SiteScope::committed(std::string_view address, bool secure) {
  if (site_origin_.empty() || address.empty()) return std::nullopt;
  if (is_on_origin(address, site_origin_)) {
    return_address_ = address;
    return std::nullopt;
  }
  std::string origin = origin_of(address);
  // Both sides go through origin_of, so letter case alone cannot make the local page foreign.
  if (origin == origin_of(local_origin_)) return std::nullopt;
  return ForeignPage{std::move(origin), secure};
}

}  // namespace yf
