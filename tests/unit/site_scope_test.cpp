/*
 * Checks how a window tells the pages of its site from foreign ones. The calls to committed feed
 * one object in order: each returns the origin to display, or nothing for the site itself and the
 * local pages. A page of the site also becomes the address that return_address leads back to.
 */
#include <yf/site_scope.hpp>

#include <gtest/gtest.h>

namespace yf {
namespace {

constexpr char kSite[] = "https://bbs.example.org";
constexpr char kLocal[] = "yfapp://localhost";

TEST(SiteScope, ShowsTheOriginOfPagesOffTheSiteOnly) {
  SiteScope scope(kSite, kLocal);
  EXPECT_EQ(scope.committed("yfapp://localhost/index.html", true), std::nullopt);
  EXPECT_EQ(scope.committed("https://bbs.example.org/t/1", true), std::nullopt);
  // The path and query are cut off, and the flag comes back as it was passed in.
  EXPECT_EQ(scope.committed("https://id.example.org/authorize?c=1", true),
            (ForeignPage{"https://id.example.org", true}));
  EXPECT_EQ(scope.committed("http://plain.example.net/", false),
            (ForeignPage{"http://plain.example.net", false}));
  // A look-alike that starts with the site's origin is another site.
  EXPECT_EQ(scope.committed("https://bbs.example.org.evil.test/", true),
            (ForeignPage{"https://bbs.example.org.evil.test", true}));
  EXPECT_EQ(scope.committed("https://bbs.example.org/back", true), std::nullopt);
}

TEST(SiteScope, LeadsBackToTheLastPageOfTheSite) {
  SiteScope scope(kSite, kLocal);
  EXPECT_EQ(scope.return_address(), "https://bbs.example.org/");  // none shown yet: the root
  scope.committed("https://bbs.example.org/t/7?page=2", true);
  // Two foreign pages in a row leave the remembered address alone, query included.
  scope.committed("https://id.example.org/authorize", true);
  scope.committed("https://id.example.org/consent", true);
  EXPECT_EQ(scope.return_address(), "https://bbs.example.org/t/7?page=2");
  scope.committed("yfapp://localhost/index.html", true);  // the landing page changes nothing
  EXPECT_EQ(scope.return_address(), "https://bbs.example.org/t/7?page=2");
}

TEST(SiteScope, AWindowWithoutASiteShowsNothing) {
  // With no site, even an outside page is not reported as foreign.
  SiteScope scope("", kLocal);
  EXPECT_EQ(scope.committed("https://id.example.org/", true), std::nullopt);
}

}  // namespace
}  // namespace yf
