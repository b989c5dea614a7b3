// Whether the main window is on the community site, and where "back to the community" leads.
// While the window shows a page of another origin (a sign-in provider during a redirect sign-in,
// a site a link led to), it says which origin that is and whether the connection is secure; on the
// site and on the client's own pages it says nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace yf {

// The origin bar's texts, in the tone of the tray menu.
inline constexpr std::string_view kBackToCommunity = "返回社区";
inline constexpr std::string_view kSecureConnection = "安全连接";
inline constexpr std::string_view kInsecureConnection = "连接不安全";

struct ForeignPage {
  std::string origin;
  bool secure = false;
  bool operator==(const ForeignPage&) const = default;
};

class SiteScope {
 public:
  // `site_origin` may be empty: a window with no site shows only its own pages.
  SiteScope(std::string site_origin, std::string local_origin);

  // The window committed a page at `address`; `secure` when it came over a connection without
  // certificate errors. Returns what the bar shows, or nothing for the site and the client's own
  // pages.
  std::optional<ForeignPage> committed(std::string_view address, bool secure);

  // Where the bar's button leads: the last page of the site the window showed, or the site's root.
  const std::string& return_address() const { return return_address_; }

 private:
  std::string site_origin_;
  std::string local_origin_;
  std::string return_address_;
};

}  // namespace yf
