// The address questions that decide trust (is a document on the local origin, is a page on the
// site) and what may open outside (an address's scheme).
#include <yf/url.hpp>

#include <gtest/gtest.h>

namespace yf {
namespace {

TEST(IsOnOrigin, AcceptsTheOriginItselfAndWhatFollowsIt) {
  const struct {
    std::string_view origin;
    std::string_view address;
    bool on_origin;
  } cases[] = {
      {"https://bbs.example.test", "https://bbs.example.test", true},
      {"https://bbs.example.test", "https://bbs.example.test/", true},
      {"https://bbs.example.test", "https://bbs.example.test/t/1?page=2#reply", true},
      {"https://bbs.example.test", "https://bbs.example.test?x=1", true},
      {"https://bbs.example.test", "https://bbs.example.test#top", true},
      {"https://bbs.example.test", "https://bbs.example.test.evil.test/", false},  // longer host
      {"https://bbs.example.test", "https://bbs.example.test:8443/", false},       // another port
      {"https://bbs.example.test", "https://bbs.example.test@evil.test/", false},  // user info
      {"https://bbs.example.test", "http://bbs.example.test/", false},
      {"https://bbs.example.test", "https://bbs.example", false},
      {"https://bbs.example.test", "", false},
      // The local origin of the Windows engine.
      {"http://yfapp.localhost", "http://yfapp.localhost/index.html", true},
      {"http://yfapp.localhost", "http://yfapp.localhost.remote.example/", false},
      {"http://yfapp.localhost", "https://yfapp.localhost/", false},
      // No origin: nothing lies on it.
      {"", "https://bbs.example.test/", false},
      {"", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.origin) + " <- " + std::string(c.address));
    EXPECT_EQ(is_on_origin(c.address, c.origin), c.on_origin);
  }
}

TEST(UrlScheme, IsTheTextBeforeTheFirstColonWhenItIsAScheme) {
  const struct {
    std::string_view address;
    std::string_view scheme;
  } cases[] = {
      {"https://bbs.example.test/", "https"},
      {"HTTPS://bbs.example.test/", "HTTPS"},  // as written: callers compare without case
      {"mailto:someone@example.test", "mailto"},
      {"tel:+86-10-1234", "tel"},
      {"view-source:https://x/", "view-source"},
      {"coap+tcp://x/", "coap+tcp"},
      {"a:", "a"},
      {"no scheme here", ""},
      {"//host/path", ""},
      {":no-name", ""},
      {"1http://x/", ""},        // a scheme begins with a letter
      {"ht tp://x/", ""},        // and holds no space
      {"/path:with-colon", ""},  // a relative path
      {"java\tscript:x", ""},    // nor control characters
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(url_scheme(c.address), c.scheme);
  }
}

TEST(OriginOf, KeepsSchemeHostAndPortOnly) {
  const struct {
    std::string_view address, origin;
  } cases[] = {
      {"https://id.example.org/authorize?x=1#y", "https://id.example.org"},
      {"HTTPS://ID.Example.ORG", "https://id.example.org"},
      {"http://127.0.0.1:47613/login", "http://127.0.0.1:47613"},
      {"https://user:pass@id.example.org/", "https://id.example.org"},
      {"https://id.example.org?q=a@b", "https://id.example.org"},
      {"about:blank", "about:"},
      {"data:text/html,<p>", "data:"},
      {"no scheme here", ""},
      {"1http://x/", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(origin_of(c.address), c.origin) << c.address;
}

TEST(OriginEndpoint, IsTheHostAndTheGivenPortOrTheSchemesOwn) {
  const struct {
    std::string_view origin;
    std::optional<OriginEndpoint> endpoint;
  } cases[] = {
      {"https://bbs.yaofan.com", OriginEndpoint{"bbs.yaofan.com", "443"}},
      {"http://bbs.yaofan.com", OriginEndpoint{"bbs.yaofan.com", "80"}},
      {"http://127.0.0.1:47611", OriginEndpoint{"127.0.0.1", "47611"}},
      {"https://[::1]:8443", OriginEndpoint{"::1", "8443"}},
      {"https://[::1]", OriginEndpoint{"::1", "443"}},
      {"ftp://files.example", std::nullopt},
      {"https://", std::nullopt},
      {"https://host:", std::nullopt},
      {"https://host:80x", std::nullopt},
      {"https://host/path", std::nullopt},
      {"https://user@host", std::nullopt},
      {"https://[::1", std::nullopt},
      {"https://[::1]x", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(origin_endpoint(c.origin), c.endpoint) << c.origin;
}

}  // namespace
}  // namespace yf
