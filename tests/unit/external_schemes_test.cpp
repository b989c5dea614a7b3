// Which links open with the system: the web in the browser, mail and telephone links in their
// programs, whatever the case of the scheme; nothing else.
#include <yf/external_schemes.hpp>

#include <gtest/gtest.h>

namespace yf {
namespace {

TEST(ExternalSchemes, OpenTheWebMailAndTelephoneLinksOnly) {
  const struct {
    std::string_view address;
    std::string_view scheme;  // empty: not opened outside
    bool web;
  } cases[] = {
      {"https://example.org/a", "https", true},
      {"HTTP://example.org/", "http", true},
      {"mailto:someone@example.org", "mailto", false},
      {"MailTo:someone@example.org", "mailto", false},
      {"tel:+8612345", "tel", false},
      {"ftp://example.org/", "", false},
      {"file:///etc/hostname", "", false},
      {"javascript:alert(1)", "", false},
      {"yfapp://localhost/index.html", "", false},
      {"httpsx://example.org/", "", false},  // a longer scheme that begins like one
      {"http", "", false},                   // no colon: no scheme
      {"//example.org/", "", false},
      {"", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    const ExternalScheme* scheme = external_scheme_of(c.address);
    if (c.scheme.empty()) {
      EXPECT_EQ(scheme, nullptr);
      continue;
    }
    ASSERT_NE(scheme, nullptr);
    EXPECT_EQ(scheme->name, c.scheme);
    EXPECT_EQ(scheme->web, c.web);
  }
}

}  // namespace
}  // namespace yf
