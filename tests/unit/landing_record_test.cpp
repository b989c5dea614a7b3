/*
 * Checks that read_success_record gives a time only when the whole text is a plain positive
 * number, and nullopt otherwise.
 */
#include <yf/landing_record.hpp>

#include <gtest/gtest.h>

namespace yf {
namespace {

TEST(LandingRecord, ReadsOnlyAPlainPositiveNumberOfAtMostTwentyCharacters) {
  // The 21-character text has the value 1, so the length bound alone can refuse it.
  const struct {
    std::string_view text;
    std::optional<std::int64_t> when;
  } cases[] = {
      {"1767323400123", 1767323400123},
      {"1", 1},
      {"", std::nullopt},
      {"0", std::nullopt},
      {"-5", std::nullopt},
      {"+5", std::nullopt},
      {" 5", std::nullopt},
      {"5\n", std::nullopt},
      {"12x", std::nullopt},
      {"99999999999999999999", std::nullopt},   // past the largest time
      {"000000000000000000001", std::nullopt},  // 21 characters
  };
  for (const auto& c : cases) EXPECT_EQ(read_success_record(c.text), c.when) << c.text;
}

}  // namespace
}  // namespace yf
