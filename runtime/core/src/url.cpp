/*
 * Takes addresses apart into scheme, origin, host and port by scanning the text. is_on_origin
 * compares exactly, so both arguments need the same letter case, while origin_of lowercases its
 * result for comparison. Input that does not fit gives false, an empty result or nullopt.
 */
#include <yf/url.hpp>

#include <algorithm>

namespace yf {
namespace {

constexpr bool is_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr bool is_scheme_char(char c) {
  return is_letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

std::string lower(std::string_view text) {
  std::string lowered(text);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return lowered;
}

}  // namespace

bool is_on_origin(std::string_view address, std::string_view origin) {
  // Every address starts with an empty origin, so that case is refused first.
  if (origin.empty() || !address.starts_with(origin)) return false;
  // The rest must begin a path, query or fragment. When the origin ends in host a, an address with
  // host ab leaves b and one with port 81 leaves :81; both are refused.
  const std::string_view rest = address.substr(origin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

std::string_view url_scheme(std::string_view address) {
  const auto colon = address.find(':');
  if (colon == std::string_view::npos || colon == 0 || !is_letter(address.front())) return {};
  for (const char c : address.substr(0, colon))
    if (!is_scheme_char(c)) return {};
  return address.substr(0, colon);
}

std::string origin_of(std::string_view address) {
  const std::string_view scheme = url_scheme(address);
  if (scheme.empty()) return {};
  const std::string_view rest = address.substr(scheme.size() + 1);
  // Without an authority the scheme alone stands for the origin: data:x gives data:.
  if (!rest.starts_with("//")) return lower(scheme) + ":";
  std::string_view authority = rest.substr(2);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  // User info ends at the last @, so u@v@b gives b.
  if (const auto at = authority.rfind('@'); at != std::string_view::npos)
    authority = authority.substr(at + 1);
  return lower(scheme) + "://" + lower(authority);
}

// Expects a bare lowercase origin: a path, even a trailing slash, gives nullopt. The scheme's
// default port holds unless the origin names one.
std::optional<OriginEndpoint> origin_endpoint(std::string_view origin) {
  std::string_view port;
  if (origin.starts_with("https://")) {
    origin.remove_prefix(8);
    port = "443";
  } else if (origin.starts_with("http://")) {
    origin.remove_prefix(7);
    port = "80";
  } else {
    return std::nullopt;
  }
  std::string_view host = origin;
  // [::1]:81 gives host ::1, without brackets, and port 81. Other text after the bracket is
  // refused, and so is a colon with no digits.
  if (host.starts_with('[')) {  // an IPv6 literal
    const auto end = host.find(']');
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view after = host.substr(end + 1);
    host = host.substr(1, end - 1);
    if (after.starts_with(':'))
      port = after.substr(1);
    else if (!after.empty())
      return std::nullopt;
  } else if (const auto colon = host.find(':'); colon != std::string_view::npos) {
    port = host.substr(colon + 1);
    host = host.substr(0, colon);
  }
  if (host.empty() || port.empty() || host.find_first_of("/?#@") != std::string_view::npos ||
      port.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  return OriginEndpoint{std::string(host), std::string(port)};
}

}  // namespace yf
