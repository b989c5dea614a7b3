// The two questions that both platform layers ask of an address the engine reports: whether it
// lies on an origin, and what its scheme is. Addresses come in the engine's canonical form, so
// the answers compare text and parse nothing else.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace yf {

// Whether `address` lies on `origin` ("scheme://host[:port]"): the origin followed by nothing,
// a path, a query or a fragment. A host that merely begins like the origin's is another site.
bool is_on_origin(std::string_view address, std::string_view origin);

// The scheme of `address` as written (a letter, then letters, digits, "+", "-" or "."), before
// its first ":"; empty when it has none.
std::string_view url_scheme(std::string_view address);

// "scheme://host[:port]" of `address`, the scheme and host in lower case and without any user
// name or password (what a user is shown as the site on screen); for an address with no host
// (about:blank, data:) the scheme and its colon; empty when it has no scheme.
std::string origin_of(std::string_view address);

// The host and port to connect to for `origin` ("scheme://host[:port]", an IPv6 host in
// brackets): the scheme's own port when none is given (443 for https, 80 for http); nothing for
// another scheme or a malformed origin.
struct OriginEndpoint {
  std::string host;
  std::string port;
  bool operator==(const OriginEndpoint&) const = default;
};
std::optional<OriginEndpoint> origin_endpoint(std::string_view origin);

}  // namespace yf
