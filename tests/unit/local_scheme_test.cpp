/*
 * Checks how a request URL turns into a response. url_path reduces the URL to its path, and
 * LocalScheme::serve looks that path up through an AssetResolver over a PageStore, then returns a
 * status, two headers and the body. While the store holds /index.html, a path with no file of its
 * own gets that page with status 200; without it the answer is a 500 with a text message. The
 * chain is built from the store upwards, and each later object works on the one before it.
 */
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <yf/local_scheme.hpp>

#include "test_store.hpp"

namespace yf {
namespace {

using test::text_of;
using Headers = std::vector<std::pair<std::string, std::string>>;

constexpr std::string_view kOrigin = "http://yfapp.localhost";
constexpr std::string_view kLanding = "<!doctype html><title>landing</title>";

// The path ends at the first "?" or "#", whichever comes first: "/a#frag?not-a-query" stops at "#"
// and gives "/a". A URL with nothing between the origin and that mark gives "/".
TEST(UrlPath, KeepsThePathAfterTheOrigin) {
  const struct {
    std::string_view url;
    std::string_view path;
  } cases[] = {
      {"yfapp://localhost/index.html", "/index.html"},
      {"http://yfapp.localhost/docs/a.css", "/docs/a.css"},
      {"http://yfapp.localhost:8080/a", "/a"},
      {"http://yfapp.localhost/index.html?preview=1", "/index.html"},
      {"http://yfapp.localhost/index.html#top", "/index.html"},
      {"http://yfapp.localhost/a#frag?not-a-query", "/a"},
      {"http://yfapp.localhost/a?u=http://other/b", "/a"},
      {"http://yfapp.localhost", "/"},
      {"http://yfapp.localhost/", "/"},
      {"http://yfapp.localhost?offline=1", "/"},
      {"http://yfapp.localhost#x", "/"},
      {"/already/a/path?q", "/already/a/path"},
      {"/odd://path", "/odd://path"},  // "://" after a "/" is no scheme separator
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(url_path(c.url), c.path);
  }
}

class LocalSchemeTest : public ::testing::Test {
 protected:
  LocalSchemeTest() {
    fixture_.add("/index.html", kLanding).add("/app.js", "console.log(1);");
    // resolver_ was already built over the empty store_ when this body runs. The tests find the
    // pages only because the resolver sees what is assigned to store_ here.
    store_ = fixture_.store();
  }

  // Members are initialised in the order they are declared, and each one below needs the one above
  // it, so this order must stay.
  test::TestStore fixture_;
  PageStore store_{std::span<const PageEntry>{}};  // set once the fixture is filled
  AssetResolver resolver_{store_};
  LocalScheme scheme_{resolver_, std::string{kOrigin}};
};

// The headers are compared as a whole list, so an extra, missing or reordered header fails. In
// "/a/b/c?x=/app.js" the query names a stored file, but only "/a/b/c" is looked up, and the
// landing page answers.
TEST_F(LocalSchemeTest, ServesFilesWithExactlyTypeAndOriginHeaders) {
  const struct {
    std::string_view url;
    std::string_view body;
    std::string_view media_type;
  } cases[] = {
      {"http://yfapp.localhost/", kLanding, "text/html"},
      {"http://yfapp.localhost", kLanding, "text/html"},
      {"http://yfapp.localhost/index.html?preview=1", kLanding, "text/html"},
      {"http://yfapp.localhost/index.html#section", kLanding, "text/html"},
      {"http://yfapp.localhost/?offline=1&preview=1#x", kLanding, "text/html"},
      {"http://yfapp.localhost/offline", kLanding, "text/html"},
      {"http://yfapp.localhost/a/b/c?x=/app.js", kLanding, "text/html"},
      {"http://yfapp.localhost/app.js?v=2", "console.log(1);", "text/javascript"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const HttpResponse response = scheme_.serve(c.url);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.headers, (Headers{{"Content-Type", std::string{c.media_type}},
                                         {"Access-Control-Allow-Origin", std::string{kOrigin}}}));
    EXPECT_EQ(text_of(response.body), c.body);
  }
}

TEST(LocalSchemeWithoutLandingPage, AnswersMissingFilesWithTheErrorText) {
  test::TestStore fixture;
  fixture.add("/app.js", "console.log(1);");
  const PageStore store = fixture.store();
  const AssetResolver resolver(store);
  const LocalScheme scheme(resolver, std::string{kOrigin});

  // The error text shows the name after all the steps: the query and fragment are cut, %20 becomes
  // a space and the outer slashes are gone.
  const HttpResponse response = scheme.serve("http://yfapp.localhost/missing%20page/?q=1#f");
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(response.headers, (Headers{{"Content-Type", "text/plain"},
                                       {"Access-Control-Allow-Origin", std::string{kOrigin}}}));
  EXPECT_EQ(text_of(response.body), "asset not found: missing page");
}

TEST(HttpResponse, LooksUpHeadersIgnoringCase) {
  HttpResponse response;
  response.headers = {{"Content-Type", "text/html"}, {"Access-Control-Allow-Origin", "o"}};
  EXPECT_EQ(response.header("content-type"), "text/html");
  EXPECT_EQ(response.header("ACCESS-CONTROL-ALLOW-ORIGIN"), "o");
  EXPECT_EQ(response.header("Content-Security-Policy"), "");
  // A name that is only the beginning of a stored one must not match. An absent header gives an
  // empty string, not an error.
  EXPECT_EQ(response.header("Content-Typ"), "");
}

}  // namespace
}  // namespace yf
