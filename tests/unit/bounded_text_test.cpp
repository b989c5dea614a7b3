/*
 * Checks through one table that bounded_text caps a text by bytes and by lines, marks a cut with
 * an ellipsis outside the byte budget and replaces an invalid byte.
 */
#include <yf/bounded_text.hpp>

#include <gtest/gtest.h>

namespace yf {
namespace {

TEST(BoundedText, CutsLongTextsAtACharacter) {
  // At most 10 bytes and 3 lines: three 3-byte characters take 9.
  constexpr TextBounds kBounds{10, 3};
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"short", "short"},
      {"0123456789", "0123456789"},
      {"0123456789A", "0123456789…"},
      {"一二三四", "一二三…"},  // 12 bytes; the fourth character does not fit whole
      {"a\nb\nc", "a\nb\nc"},
      {"a\nb\nc\nd", "a\nb\nc…"},
      {"\n\n\n\n\n\n", "\n\n…"},
      {std::string("ab\xFF"
                   "c"),
       "ab\uFFFD"
       "c"},
      {std::string(10 << 20, 'x'), std::string(10, 'x') + "…"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    EXPECT_EQ(bounded_text(c.text, kBounds), c.expected);
  }
}

}  // namespace
}  // namespace yf
