#include <gtest/gtest.h>

#include <yf/page_background.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <vector>

namespace {

// The `--bg` colours of the landing page, in the order its style sheet declares them.
std::vector<yf::Rgb> declared_backgrounds() {
  std::ifstream in(std::filesystem::path(YF_TEST_UI_DIR) / "index.html", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const std::string page = text.str();
  static const std::regex declaration("--bg: #([0-9a-fA-F]{2})([0-9a-fA-F]{2})([0-9a-fA-F]{2})");
  std::vector<yf::Rgb> found;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), declaration);
       it != std::sregex_iterator(); ++it) {
    auto byte = [&](int group) {
      return static_cast<std::uint8_t>(std::stoi((*it)[group].str(), nullptr, 16));
    };
    found.push_back({byte(1), byte(2), byte(3)});
  }
  return found;
}

std::string describe(yf::Rgb colour) {
  char text[8];
  std::snprintf(text, sizeof(text), "#%02x%02x%02x", colour.red, colour.green, colour.blue);
  return text;
}

// A restyled landing page whose window colour stayed behind would flash the old colour at start.
TEST(PageBackground, IsTheLandingPagesOwnBackgroundInEachScheme) {
  const auto declared = declared_backgrounds();
  ASSERT_EQ(declared.size(), 2u) << "the page declares --bg once per colour scheme";
  EXPECT_EQ(yf::page_background(false), declared[0]) << describe(declared[0]);
  EXPECT_EQ(yf::page_background(true), declared[1]) << describe(declared[1]);
}

}  // namespace
