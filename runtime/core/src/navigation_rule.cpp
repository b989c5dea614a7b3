#include <yf/navigation_rule.hpp>

#include <algorithm>
#include <array>
#include <string>

#include <yf/external_schemes.hpp>
#include <yf/url.hpp>

namespace yf {
namespace {

constexpr std::array<std::string_view, 4> kWebSchemes{"http", "https", "data", "blob"};
// The engine's own empty documents: a new frame's first document, an iframe's srcdoc.
constexpr std::array<std::string_view, 2> kEmptyDocuments{"about:blank", "about:srcdoc"};

// The scheme of `address`, lower-cased; empty when it has none.
std::string scheme_of(std::string_view address) {
  std::string scheme(url_scheme(address));
  for (char& c : scheme)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return scheme;
}

bool is_among(std::string_view value, const auto& list) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// about:blank and about:srcdoc, with or without a query or fragment; case as the engine gives it.
bool is_empty_document(std::string_view address) {
  const std::string_view document = address.substr(0, address.find_first_of("?#"));
  return is_among(document, kEmptyDocuments);
}

}  // namespace

NavigationVerdict decide_navigation(const NavigationRequest& request) {
  const std::string_view address = request.address;
  const std::string scheme = scheme_of(address);
  // Anything on the local scheme counts as local, whatever its host's spelling.
  if (!scheme.empty() && scheme == scheme_of(request.local_origin))
    return request.view_shows_remote || !is_on_origin(address, request.local_origin)
               ? NavigationVerdict::refuse
               : NavigationVerdict::load;
  if (is_among(scheme, kWebSchemes)) return NavigationVerdict::load;
  if (scheme == "about" && is_empty_document(address)) return NavigationVerdict::load;
  const ExternalScheme* outside = external_scheme_of(address);
  if (outside && !outside->web && request.clicked_by_user) return NavigationVerdict::open_outside;
  return NavigationVerdict::refuse;
}

bool is_remote_document(std::string_view address, std::string_view local_origin) {
  const std::string scheme = scheme_of(address);
  if (scheme.empty() || scheme == scheme_of(local_origin)) return false;
  return !(scheme == "about" && is_empty_document(address));
}

}  // namespace yf
