/*
 * Checks, table by table, how a download gets its name: a suggested name is reduced to one bounded
 * file name, a data: address yields a name from its image type, and a number is worked into a
 * name. Where nothing usable remains, the expected result is the fallback 下载. The tests share no
 * state, so a new case needs only a new row.
 */
#include <yf/download_name.hpp>

#include <gtest/gtest.h>

namespace yf {
namespace {

// Lengths count bytes. The 300-byte stem with the 7 bytes of ".tar.gz" is cut to 193, giving 200
// in all, while an extension of 41 bytes is not kept and the stem fills the 200 alone. With
// ".txt", 65 Chinese characters make 195 + 4 = 199 bytes; a 66th would make 202.
TEST(CleanDownloadName, LeavesOneHarmlessFileName) {
  const std::string long_stem(300, 'a');
  const std::string long_chinese = [] {
    std::string s;
    for (int i = 0; i < 100; ++i) s += "名";  // 3 bytes each
    return s;
  }();
  const struct {
    std::string suggested;
    std::string expected;
  } cases[] = {
      {"thesis.odt", "thesis.odt"},
      {"名称.zip", "名称.zip"},
      {"../../.bashrc", "bashrc"},
      {"..\\..\\Windows\\evil.exe", "evil.exe"},
      {"/etc/passwd", "passwd"},
      {"dir/", "下载"},
      {"..", "下载"},
      {".", "下载"},
      {"", "下载"},
      {"  . .  ", "下载"},
      {"report. ", "report"},
      {"a\nb\tc\x7f"
       "d.txt",
       "a_b_c_d.txt"},
      {"what?<is>:this|\"*.txt", "what__is__this___.txt"},
      {"photo\u202Egpj.exe", "photogpj.exe"},  // right-to-left override dropped
      {"zero\u200Bwidth\uFEFF.txt", "zerowidth.txt"},
      {std::string("bad\xFF\xFE.bin"), "bad\uFFFD\uFFFD.bin"},
      {long_stem + ".tar.gz", std::string(193, 'a') + ".tar.gz"},
      {long_stem + "." + std::string(40, 'x'), std::string(200, 'a')},
      // Cut between characters, never inside one: 65 characters fit before ".txt".
      {long_chinese + ".txt", long_chinese.substr(0, 65 * 3) + ".txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.suggested);
    const std::string cleaned = clean_download_name(c.suggested);
    EXPECT_EQ(cleaned, c.expected);
    EXPECT_LE(cleaned.size(), kMaxDownloadNameBytes);
  }
}

TEST(DataDownloadName, APlainNameByTheImageType) {
  const struct {
    std::string address;
    const char* name;
  } cases[] = {
      {"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAA", "图片.png"},
      {"DATA:Image/JPEG;base64,/9j/4AAQ", "图片.jpg"},
      {"data:image/svg+xml,<svg xmlns='http://www.w3.org/2000/svg'/>", "图片.svg"},
      {"data:image/webp;charset=x;base64,UklG", "图片.webp"},
      {"data:image/x-unknown;base64,AAAA", "图片"},
      {"data:text/html,<script>alert(1)</script>", "下载"},
      {"data:,hello", "下载"},
      {"data:image/" + std::string(100000, 'p') + ";base64,", "图片"},  // no type that long
      {"https://example.test/a.png", "下载"},
      {"", "下载"},
  };
  for (const auto& c : cases) {
    // One address is over 100000 bytes long, so the trace shows only its beginning.
    SCOPED_TRACE(c.address.substr(0, 60));
    EXPECT_EQ(data_download_name(c.address), c.name);
  }
}

// Number 0 leaves the name as it is. The double extension ".tar.gz" stays whole behind the number,
// but "v1.2.pdf" splits only before ".pdf".
TEST(NumberedDownloadName, PutsTheNumberBeforeTheExtension) {
  const struct {
    std::string_view name;
    unsigned number;
    std::string_view expected;
  } cases[] = {
      {"名称.zip", 0, "名称.zip"},
      {"名称.zip", 1, "名称 (1).zip"},
      {"archive.tar.gz", 2, "archive (2).tar.gz"},
      {"README", 3, "README (3)"},
      {"v1.2.pdf", 12, "v1.2 (12).pdf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(numbered_download_name(c.name, c.number), c.expected);
  }
}

}  // namespace
}  // namespace yf
