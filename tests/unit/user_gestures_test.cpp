#include <yf/user_gestures.hpp>

#include <gtest/gtest.h>

namespace yf {
namespace {

TEST(GestureLedger, GivesOneTurnPerInput) {
  GestureLedger ledger;
  EXPECT_FALSE(ledger.take());  // nothing pressed yet
  ledger.user_input();
  EXPECT_TRUE(ledger.take());
  EXPECT_FALSE(ledger.take());  // a script clicking many links in one handler gets one
  ledger.user_input();
  ledger.user_input();  // presses do not add up
  EXPECT_TRUE(ledger.take());
  EXPECT_FALSE(ledger.take());
}

TEST(GestureLedger, LetsTheGrantedAddressDownloadOnce) {
  const struct {
    const char* what;
    void (*steps)(GestureLedger&);
    std::string_view download;
    bool allowed;
  } cases[] = {
      {"no grant", [](GestureLedger&) {}, "http://s/dl", false},
      {"granted", [](GestureLedger& l) { l.grant("http://s/dl"); }, "http://s/dl", true},
      {"another address", [](GestureLedger& l) { l.grant("http://s/dl"); }, "http://s/x", false},
      {"replaced by a later grant",
       [](GestureLedger& l) {
         l.grant("http://s/dl");
         l.grant("http://s/page");
       },
       "http://s/dl", false},
      {"redirected",
       [](GestureLedger& l) {
         l.grant("http://s/dl");
         l.redirected("http://cdn/file");
       },
       "http://cdn/file", true},
      {"a redirect grants nothing", [](GestureLedger& l) { l.redirected("http://s/dl"); },
       "http://s/dl", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GestureLedger ledger;
    c.steps(ledger);
    EXPECT_EQ(ledger.claim(c.download), c.allowed);
    EXPECT_FALSE(ledger.claim(c.download));  // used up
  }
}

}  // namespace
}  // namespace yf
