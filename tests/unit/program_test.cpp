// The program's own callbacks: tray menu, main-window activation, hand-off.
#include <gtest/gtest.h>

#include "fake_platform.hpp"
#include "main_window.hpp"

namespace {

using yf::testing::FakePlatform;

constexpr yf::AppConfig kConfig{.product_name = "示例社区", .identifier = "com.example.test"};

// The application as the program sees it, over the fake platform.
class FakeApp final : public yf::App {
 public:
  explicit FakeApp(FakePlatform& platform) : platform_(platform) {}
  const yf::AppConfig& config() const override { return kConfig; }
  // Windows are looked up in the fake platform, so the code under test finds just those a test has
  // created there.
  yf::Window* get_window(std::string_view label) override { return platform_.find_window(label); }
  yf::Result<yf::MenuItem> create_menu_item(std::string id, std::string text, bool enabled,
                                            std::optional<std::string> accelerator) override {
    return yf::MenuItem{std::move(id), std::move(text), enabled, std::move(accelerator)};
  }
  yf::Result<yf::Menu> create_menu(std::vector<yf::MenuItem> items) override {
    return yf::Menu{std::move(items)};
  }
  yf::Result<void> build_tray_icon(yf::TrayIconDefinition definition) override {
    // The definition ends up in the fake platform, where tests read it back as platform.tray.
    return platform_.build_tray_icon(std::move(definition), *this);
  }
  void request_exit(int code) override { platform_.request_exit(code); }

 private:
  // Not owned: the platform has to outlive this object.
  FakePlatform& platform_;
};

struct Program : ::testing::Test {
  FakePlatform platform;
  FakeApp app{platform};
  void SetUp() override { platform.open_loop(); }
  void open_main_window() {
    ASSERT_TRUE(platform.create_window(yf::WindowDefinition{.label = "main"}, {}).ok());
    platform.journal.clear();
  }
};

TEST_F(Program, SetupTrayOffersShowThenQuitOpeningOnLeftClick) {
  ASSERT_TRUE(community::setup_tray(app).ok());
  ASSERT_TRUE(platform.tray);
  const auto& items = platform.tray->menu.items;
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].id, "show");
  EXPECT_EQ(items[0].text, "显示主窗口");
  EXPECT_EQ(items[1].id, "quit");
  EXPECT_EQ(items[1].text, "退出");
  for (const auto& item : items) {
    EXPECT_TRUE(item.enabled);
    EXPECT_FALSE(item.accelerator);
  }
  EXPECT_TRUE(platform.tray->menu_on_left_click);
  EXPECT_EQ(platform.tray->tooltip, "示例社区");  // the product's name
  EXPECT_TRUE(platform.tray->on_menu_event);
}

TEST_F(Program, SetupTrayReportsAFailingIcon) {
  platform.fail_tray = true;
  auto result = community::setup_tray(app);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "no tray");
}

TEST(ProgramTray, ChoicesActOnExactIdsOnly) {
  struct Case {
    std::string_view id;
    std::vector<std::string> journal;
    std::optional<int> exit;
  };
  const Case cases[] = {
      {"show", {"show main", "focus main"}, std::nullopt},
      {"quit", {}, 0},
      {"Show", {}, std::nullopt},
      {"quit ", {}, std::nullopt},
      {"", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.id));
    FakePlatform platform;
    FakeApp app{platform};
    platform.open_loop();
    ASSERT_TRUE(platform.create_window(yf::WindowDefinition{.label = "main"}, {}).ok());
    platform.journal.clear();
    community::on_tray_menu(app, c.id);
    EXPECT_EQ(platform.journal, c.journal);
    EXPECT_EQ(platform.requested_exit(), c.exit);
  }
}

TEST_F(Program, ActivationFocusesEvenWhenShowingFailed) {
  open_main_window();
  platform.window("main").fail_show = true;
  community::activate_main_window(app);
  EXPECT_EQ(platform.journal, (std::vector<std::string>{"show main", "focus main"}));
}

TEST_F(Program, ActivationWithoutMainWindowDoesNothing) {
  // Another window is open, which shows that activation does not fall back on whatever window it
  // can find.
  ASSERT_TRUE(platform.create_window(yf::WindowDefinition{.label = "other"}, {}).ok());
  platform.journal.clear();
  community::activate_main_window(app);
  EXPECT_TRUE(platform.journal.empty());
}

TEST_F(Program, SecondLaunchActivatesAndIgnoresItsArguments) {
  open_main_window();
  // The second argument looks like an order to quit, yet no exit may appear in the journal.
  const std::vector<std::string> args{"/usr/bin/client", "--quit"};
  community::on_second_launch(app, args, "/tmp");
  EXPECT_EQ(platform.journal, (std::vector<std::string>{"show main", "focus main"}));
}

}  // namespace
