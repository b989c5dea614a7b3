#include <yf/popup_windows.hpp>

#include <gtest/gtest.h>

#include <string>

namespace yf {
namespace {

constexpr ScreenRect kWorkArea{0, 30, 1920, 1050};
constexpr ScreenRect kOpener{360, 130, 1200, 820};

TEST(PlacePopup, SizesByTheFeaturesWithinTheWorkAreaAndCentresOverTheOpener) {
  const struct {
    const char* what;
    int width, height;
    ScreenRect opener, work_area, placed;
  } cases[] = {
      {"as asked, centred", 500, 600, kOpener, kWorkArea, {710, 240, 500, 600}},
      {"no features: the default", 0, 0, kOpener, kWorkArea, {700, 220, 520, 640}},
      {"only a width", 800, 0, kOpener, kWorkArea, {560, 220, 800, 640}},
      {"larger than the screen: the work area",
       5000,
       4000,
       kOpener,
       kWorkArea,
       {0, 30, 1920, 1050}},
      {"tiny: the minimum", 10, 10, kOpener, kWorkArea, {840, 460, 240, 160}},
      {"opener at the left edge: moved in",
       600,
       400,
       {-500, 30, 400, 300},
       kWorkArea,
       {0, 30, 600, 400}},
      {"opener past the bottom right: moved in",
       600,
       400,
       {1800, 1000, 400, 300},
       kWorkArea,
       {1320, 680, 600, 400}},
      {"second monitor",
       500,
       500,
       {2200, 100, 800, 600},
       {1920, 0, 1280, 1024},
       {2350, 150, 500, 500}},
      {"work area below the minimum", 0, 0, kOpener, {0, 0, 200, 100}, {0, 0, 200, 100}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(place_popup(c.width, c.height, c.opener, c.work_area), c.placed) << c.what;
}

TEST(RefusePopup, OpensOnlyForAGestureBelowTheLimitAndNeverTheLocalOrigin) {
  constexpr std::string_view local = "yfapp://localhost";
  const struct {
    const char* what;
    std::string_view address;
    bool gesture;
    std::size_t open;
    std::string_view refusal;  // a part of the message; empty: it opens
  } cases[] = {
      {"a gesture, none open", "https://id.example.org/authorize?x=1", true, 0, ""},
      {"the last one allowed", "https://id.example.org/", true, kMaxOpenPopups - 1, ""},
      {"about:blank from a gesture", "about:blank", true, 0, ""},
      {"no gesture", "https://id.example.org/", false, 0, "only from a user's click or key press"},
      {"the limit reached", "https://id.example.org/", true, kMaxOpenPopups,
       "3 popup windows are open already"},
      {"the local origin", "yfapp://localhost/index.html", true, 0, "own pages"},
      {"the local origin in capitals", "YFAPP://LocalHost/index.html", true, 0, "own pages"},
      {"the local origin without a gesture", "yfapp://localhost/", false, 0, "own pages"},
  };
  for (const auto& c : cases) {
    GestureLedger ledger;
    ledger.user_input();
    const auto refusal = refuse_popup(c.address, c.gesture, &ledger, c.open, local);
    if (c.refusal.empty()) {
      EXPECT_FALSE(refusal) << c.what << ": " << *refusal;
    } else {
      ASSERT_TRUE(refusal) << c.what;
      EXPECT_NE(refusal->find(c.refusal), std::string::npos) << c.what << ": " << *refusal;
      EXPECT_NE(refusal->find(std::string(c.address).substr(0, 20)), std::string::npos) << c.what;
    }
  }
}

TEST(RefusePopup, OnlyAWindowThatOpensTakesThePressesTurn) {
  constexpr std::string_view local = "yfapp://localhost";
  constexpr std::string_view provider = "https://id.example.org/authorize";
  GestureLedger ledger;
  EXPECT_TRUE(refuse_popup(provider, true, &ledger, 0, local)) << "no press yet";
  EXPECT_TRUE(refuse_popup(provider, true, nullptr, 0, local)) << "no ledger: no presses known";
  ledger.user_input();
  EXPECT_TRUE(refuse_popup("yfapp://localhost/index.html", true, &ledger, 0, local));
  EXPECT_TRUE(refuse_popup(provider, true, &ledger, kMaxOpenPopups, local));
  EXPECT_TRUE(refuse_popup(provider, false, &ledger, 0, local)) << "not marked by the engine";
  EXPECT_FALSE(refuse_popup(provider, true, &ledger, 0, local))
      << "the press's turn is still there";
  EXPECT_TRUE(refuse_popup(provider, true, &ledger, 1, local)) << "one window per press";
  EXPECT_FALSE(ledger.take()) << "the window took the turn";
}

TEST(RefusePopup, QuotesAtMostTheStartOfAHugeAddress) {
  const std::string huge = "data:text/html," + std::string(1 << 20, 'a');
  const auto refusal = refuse_popup(huge, false, nullptr, 0, "yfapp://localhost");
  ASSERT_TRUE(refusal);
  EXPECT_LT(refusal->size(), 400u);
}

TEST(PopupTitle, ShowsTheHostFirstAndBoundsThePageTitle) {
  const struct {
    std::string_view page_title, address;
    std::string title;
  } cases[] = {
      {"登录", "https://id.example.org/authorize?client=1", "id.example.org — 登录"},
      {"", "https://id.example.org/", "id.example.org"},
      {"Sign in", "http://127.0.0.1:47613/login", "127.0.0.1:47613 — Sign in"},
      {"Sign in", "https://user:secret@id.example.org/", "id.example.org — Sign in"},
      {"x", "about:blank", "about: — x"},
      {"no address", "", "no address"},
      {"第一行\nid.other.example", "https://id.example.org/", "id.example.org — 第一行…"},
  };
  for (const auto& c : cases) EXPECT_EQ(popup_title(c.page_title, c.address), c.title);
  const std::string long_title(1000, 'x');
  const std::string title = popup_title(long_title, "https://id.example.org/");
  EXPECT_TRUE(title.starts_with("id.example.org — xxx")) << title;
  EXPECT_LT(title.size(), 260u);
}

}  // namespace
}  // namespace yf
