/*
 * Checks the find-count text on both sides of its limit: 1000 is still shown exactly, while 1001
 * and UINT32_MAX both read as 1000+.
 */
#include <yf/find_count.hpp>

#include <gtest/gtest.h>

#include <cstdint>

namespace yf {
namespace {

TEST(FindCountText, CountsUpToTheLimitAndCapsBeyondIt) {
  const struct {
    std::uint64_t count;
    const char* text;
  } cases[] = {
      {0, "没有找到"},    {1, "共 1 处"},           {999, "共 999 处"}, {1000, "共 1000 处"},
      {1001, "1000+ 处"}, {UINT32_MAX, "1000+ 处"},  // the engine's "more than asked"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    EXPECT_EQ(find_count_text(c.count), c.text);
  }
}

}  // namespace
}  // namespace yf
