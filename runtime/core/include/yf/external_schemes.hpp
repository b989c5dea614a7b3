// The schemes whose links may open with the system's default handler instead of in a web view:
// the web in the user's browser, mail and telephone links in their programs. The list exists
// once; the page script of the opener and the opener's link scope get it at build time.
#pragma once

#include <array>
#include <string_view>

namespace yf {

struct ExternalScheme {
  std::string_view name;  // lower case, without the ":"
  bool web;               // an address with a host ("<name>://..."), opened in the browser
};

inline constexpr std::array<ExternalScheme, 4> kExternalSchemes{{
    {"http", true},
    {"https", true},
    {"mailto", false},
    {"tel", false},
}};

// The entry of `address`'s scheme, compared without regard to case; null when the address has
// another scheme or none.
const ExternalScheme* external_scheme_of(std::string_view address);

}  // namespace yf
