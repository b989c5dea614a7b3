// Which top-level navigation may take the window to the local origin: only the adapter's own,
// known by its target until the engine names its id, and by the id alone afterwards.
#include <gtest/gtest.h>

#include <string>

#include "engine/own_navigation.hpp"

namespace yf {
namespace {

using windows_layer::OwnNavigation;

constexpr char kLanding[] = "http://yfapp.localhost/index.html?return=x&failed=1";
constexpr char kOther[] = "http://yfapp.localhost/index.html?return=evil";

TEST(OwnNavigation, IsKnownByItsTargetThenByItsIdThroughRedirects) {
  OwnNavigation own;
  own.requested(kLanding);
  EXPECT_FALSE(own.is_own(4, kOther));  // another navigation to the local origin
  EXPECT_TRUE(own.is_own(5, kLanding));
  own.went_ahead(5);
  EXPECT_TRUE(own.is_own(5, "http://yfapp.localhost/redirected"));  // its redirect
  EXPECT_FALSE(own.is_own(6, kLanding));  // the same target again, started by a page
  own.committed(5);
  EXPECT_TRUE(own.is_own(5, kLanding));
  own.completed(5);
  EXPECT_FALSE(own.is_own(5, kLanding));
}

TEST(OwnNavigation, NothingIsLeftAllowedOnceItIsReplacedRefusedOrGivenUp) {
  struct Case {
    const char* name;
    void (*after_request)(OwnNavigation&);
  };
  const Case cases[] = {
      {"replaced after it started",
       [](OwnNavigation& own) {
         ASSERT_TRUE(own.is_own(5, kLanding));
         own.went_ahead(5);
         EXPECT_FALSE(own.is_own(6, "https://bbs.yaofan.com/"));
         own.went_ahead(6);
       }},
      {"another document committed before it started",
       [](OwnNavigation& own) {
         EXPECT_FALSE(own.is_own(6, "https://bbs.yaofan.com/"));
         own.went_ahead(6);
         own.committed(6);
       }},
      {"refused by the engine", [](OwnNavigation& own) { own.refused(); }},
      {"requested again elsewhere",
       [](OwnNavigation& own) { own.requested("http://yfapp.localhost/index.html"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OwnNavigation own;
    own.requested(kLanding);
    c.after_request(own);
    EXPECT_FALSE(own.is_own(5, kLanding));
    EXPECT_FALSE(own.is_own(7, kLanding));
  }
}

TEST(OwnNavigation, ANavigationCancelledByTheAdapterDoesNotReplaceItsOwn) {
  OwnNavigation own;
  own.requested(kLanding);
  ASSERT_TRUE(own.is_own(5, kLanding));
  own.went_ahead(5);
  EXPECT_FALSE(own.is_own(6, kOther));  // cancelled: never goes ahead
  EXPECT_TRUE(own.is_own(5, "http://yfapp.localhost/redirected"));
}

}  // namespace
}  // namespace yf
