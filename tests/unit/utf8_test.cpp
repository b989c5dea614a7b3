/*
 * Pins the conversions between UTF-8 and UTF-16 for valid and broken text. Broken input is not
 * rejected: each bad part becomes U+FFFD, and the tables fix exactly how many come out. The last
 * test ties the two directions together with round trips.
 */
#include <string_view>

#include <gtest/gtest.h>

#include <yf/utf8.hpp>

namespace yf {
namespace {

constexpr std::string_view R = "\xEF\xBF\xBD";  // U+FFFD as UTF-8

struct Utf8Case {
  std::string_view name;
  std::string_view input;
  std::string expected;
};

// A maximal subpart is the longest start of a sequence that could still have become valid, and it
// costs one replacement. E2 82 before 41 is such a start and gives one; in E0 80 AF the 80 cannot
// follow E0, so the three bytes give three.
TEST(SanitizeUtf8, ReplacesEachMaximalInvalidSubpartOnce) {
  // An owning string, because the rows join it to literals with +.
  const std::string r{R};
  const Utf8Case cases[] = {
      {"empty", "", ""},
      {"ascii", "C:\\work|x", "C:\\work|x"},
      {"nul bytes are valid", std::string_view{"a\0b", 3}, std::string{"a\0b", 3}},
      {"all lengths valid",
       "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
       "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
      {"chinese text", "曜帆社区", "曜帆社区"},
      {"lone continuation", "a\x80z", "a" + r + "z"},
      {"two continuations", "\x80\xBF", r + r},
      {"overlong two-byte lead C0", "\xC0\xAF", r + r},
      {"overlong two-byte lead C1", "\xC1\xBF", r + r},
      {"overlong three-byte", "\xE0\x80\xAF", r + r + r},
      {"overlong four-byte", "\xF0\x8F\xBF\xBF", r + r + r + r},
      {"surrogate", "\xED\xA0\x80", r + r + r},
      {"above U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
      {"lead beyond F4", "\xF5\x80", r + r},
      {"byte FF", "\xFF", r},
      {"truncated three-byte at end", "a\xE2\x82", "a" + r},
      {"truncated four-byte at end", "\xF0\x9F\x98", r},
      {"truncated sequence before ascii", "\xE2\x82\x41", r + "A"},
      {"truncated sequence before a new lead", "\xE2\xC3\xA9", r + "\xC3\xA9"},
      // The usual illustration of the practice: 61 F1 80 80 E1 80 C2 62 80 63 80 BF 64.
      {"mixed sample", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       "a" + r + r + r + "b" + r + "c" + r + r + "d"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sanitize_utf8(c.input), c.expected);
  }
}

// Here the unit of damage is one code unit: in D83D D83D DE00 the first D83D gives one U+FFFD, and
// the other two still form the pair F0 9F 98 80.
TEST(Utf16, ConvertsToUtf8ReplacingEachUnpairedSurrogate) {
  const std::string r{R};
  const struct {
    std::string_view name;
    std::u16string input;
    std::string expected;
  } cases[] = {
      {"empty", u"", ""},
      {"ascii with nul", std::u16string{u"a\0b", 3}, std::string{"a\0b", 3}},
      {"two- and three-byte forms", u"\u00E9\u07FF\u0800曜帆社区\uFFFF",
       "\xC3\xA9\xDF\xBF\xE0\xA0\x80曜帆社区\xEF\xBF\xBF"},
      {"surrogate pair", u"\U0001F600\U0010FFFF", "\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
      {"lone high surrogate at end", u"C:\\\xD83D", "C:\\" + r},
      {"lone high surrogate before a letter", u"\xD83Dx", r + "x"},
      {"lone low surrogate", u"x\xDE00y", "x" + r + "y"},
      {"reversed pair", u"\xDE00\xD83D", r + r},
      {"two high surrogates then a pair", u"\xD83D\xD83D\xDE00", r + "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf8_from_utf16(c.input), c.expected);
  }
}

TEST(Utf16, ConvertsFromUtf8AndRoundTripsValidText) {
  // The lone NUL needs its explicit length, since a literal taken as a C string would end before
  // it.
  const std::u16string valid[] = {u"", u"C:\\work|x", u"曜帆社区 \U0001F600",
                                  std::u16string{u"\0", 1}};
  for (const auto& text : valid) EXPECT_EQ(utf16_from_utf8(utf8_from_utf16(text)), text);
  // Invalid UTF-8 is replaced first, exactly as sanitize_utf8 does.
  EXPECT_EQ(utf16_from_utf8("a\xE2\x82\x41\xFF"), u"a\uFFFDA\uFFFD");
  // These bytes would spell the surrogate D800. ED may be followed only by 80 to 9F, so each byte
  // is replaced and no surrogate gets into the UTF-16.
  EXPECT_EQ(utf16_from_utf8("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");
}

}  // namespace
}  // namespace yf
