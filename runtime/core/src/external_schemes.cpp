/*
 * Finds the table entry for an address's scheme, or null. Only the address side is lower-cased, so
 * names in kExternalSchemes must be lower case.
 */
#include <yf/external_schemes.hpp>

#include <algorithm>

#include <yf/url.hpp>

namespace yf {
namespace {

constexpr char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

const ExternalScheme* external_scheme_of(std::string_view address) {
  const std::string_view scheme = url_scheme(address);
  for (const ExternalScheme& entry : kExternalSchemes)
    if (std::ranges::equal(scheme, entry.name, {}, lower)) return &entry;
  return nullptr;
}

}  // namespace yf
