/*
 * Takes page packing through its stages: checking a site origin, replacing or reading the SITE
 * literal in a page, compressing with Brotli, packing a directory tree, writing the output file
 * and rendering the C++ source. Most tests share the kPage text, so changing it shifts several
 * expectations at once. Compressed pages are judged by decompressing them again and comparing the
 * bytes, never by fixed compressed data. The directory tests run on a real temporary tree, which
 * the fixture builds anew for each test and removes afterwards.
 */
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <page_packer.hpp>
#include <yf/page_store.hpp>

#include "test_store.hpp"

namespace yf::tools {
namespace {

namespace fs = std::filesystem;
using test::bytes_of;
using test::text_of;

// Holds two SITE literals, the second behind another constant on the same line, so that a
// replacement of every match, or of the last one, gives a different text from a replacement of the
// first.
constexpr std::string_view kPage =
    "<!doctype html>\n<script>\n  const SITE = \"https://bbs.example.test\";\n"
    "  const OTHER = \"x\"; const SITE = \"https://second.example.test\";\n</script>\n";

TEST(CheckSiteOrigin, AcceptsOnlySchemeHostAndPort) {
  for (const char* origin :
       {"http://127.0.0.1:8123", "https://bbs.example.test", "http://localhost",
        "https://a-b.example:443", "http://[::1]:8080", "http://[::1]"}) {
    SCOPED_TRACE(origin);
    EXPECT_TRUE(check_site_origin(origin).ok());
  }
  // Each origin breaks the form in one place. Port 99999 has five digits but exceeds 65535, while
  // 123456 is too long as well; the upper-case scheme shows that the comparison is case-sensitive.
  for (const char* origin :
       {"", "bbs.example.test", "ftp://host", "HTTPS://host", "https://", "https://host/",
        "https://host/path", "https://host:", "https://host:99999", "https://host:123456",
        "https://host:8a", "https://host?q=1", "https://host#f", "https://user@host",
        "https://ho st", "https://host\"", "http://[::1", "http://[]", "http://:80"}) {
    SCOPED_TRACE(origin);
    const auto checked = check_site_origin(origin);
    ASSERT_FALSE(checked.ok());
    // The error has to show the expected form, so that whoever passed the origin can correct it.
    EXPECT_NE(checked.error().message.find("http(s)://host[:port]"), std::string::npos);
  }
}

TEST(ReplaceSiteOrigin, ReplacesOnlyTheFirstSiteLiteral) {
  const auto replaced = replace_site_origin(kPage, "http://127.0.0.1:8123");
  ASSERT_TRUE(replaced.ok()) << replaced.error().message;
  EXPECT_EQ(*replaced,
            "<!doctype html>\n<script>\n  const SITE = \"http://127.0.0.1:8123\";\n"
            "  const OTHER = \"x\"; const SITE = \"https://second.example.test\";\n</script>\n");
}

// The first row spells the constant in lower case, which must not count as the marker. The second
// never closes its quote, so the literal has no end. The third pairs a good page with a bad
// origin.
TEST(ReplaceSiteOrigin, FailsWithoutAUsableLiteralOrOrigin) {
  const struct {
    std::string_view name;
    std::string_view html;
    std::string_view origin;
  } cases[] = {
      {"no marker", "<!doctype html><script>const site = \"https://x\";</script>", "http://a"},
      {"unclosed literal", "<script>const SITE = \"https://x;</script>", "http://a"},
      {"origin with a path", kPage, "http://a/b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(replace_site_origin(c.html, c.origin).ok());
  }
}

TEST(SiteOriginOf, ReadsTheFirstSiteLiteralAndChecksIt) {
  EXPECT_EQ(site_origin_of(kPage).value(), "https://bbs.example.test");
  // Reading back what the replacement wrote shows that both functions find the same literal.
  EXPECT_EQ(site_origin_of(*replace_site_origin(kPage, "http://127.0.0.1:8123")).value(),
            "http://127.0.0.1:8123");
  // The last page has a complete literal, but its value carries a path and so fails the origin
  // check.
  for (const std::string_view html : {"<script>const site = \"https://x\";</script>",
                                      "<script>const SITE = \"https://x;</script>",
                                      "<script>const SITE = \"https://x/path\";</script>"}) {
    SCOPED_TRACE(html);
    EXPECT_FALSE(site_origin_of(html).ok());
  }
}

// With 22 - 17 = 5, the header's low four bits are 5 * 2 + 1 = 11, or 0x0B; the mask drops the
// bits that belong to what follows. The window must not depend on the text flag, hence both
// values.
TEST(CompressPage, WritesStreamsWithA22BitWindow) {
  for (const bool text : {false, true}) {
    SCOPED_TRACE(text);
    const auto compressed = compress_page(bytes_of(kPage), text);
    ASSERT_TRUE(compressed.ok());
    // The stream header encodes the window size in its first bits: 1, then 22 - 17 in three bits.
    EXPECT_EQ(compressed->front() & 0x0F, 0x0B);
    EXPECT_EQ(brotli_decompress(*compressed), bytes_of(kPage));
  }
}

// The tree mixes nested folders, an empty file, binary data and names that differ only in case.
// Since b.txt and B.txt must be two files, it needs a file system that tells case apart.
class PackDirectoryTest : public ::testing::Test {
 protected:
  PackDirectoryTest() {
    std::random_device random;
    // The random suffix keeps test processes that run at the same time out of each other's
    // folders.
    root_ = fs::temp_directory_path() / ("yf_pack_test_" + std::to_string(random()));
    // The folders come first because opening an ofstream does not create missing parents.
    fs::create_directories(root_ / "sub" / "deeper");
    write("index.html", kPage);
    write("z.txt", "zed");
    write("b.txt", "bee");
    write("B.txt", "capital bee");
    write("a.txt", "ay");
    write("empty.txt", "");
    write("sub/app.js", "console.log(1);");
    // The explicit length is needed because the data starts with a zero byte, at which a plain
    // literal would end.
    write("sub/deeper/data.bin", std::string_view{"\0\1\2\xFF", 4});
  }
  ~PackDirectoryTest() override {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // Binary mode keeps line ends as given, so contents compare byte for byte. A failed assertion
  // leaves only this helper; the calling test is marked as failed but goes on.
  void write(const fs::path& relative, std::string_view content) {
    std::ofstream out(root_ / relative, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    ASSERT_TRUE(out.good()) << relative;
  }

  static std::vector<std::string> keys_of(const std::vector<PackedPage>& pages) {
    std::vector<std::string> keys;
    for (const auto& page : pages) keys.push_back(page.key);
    return keys;
  }

  fs::path root_;
};

TEST_F(PackDirectoryTest, PacksEveryFileSortedByKey) {
  // An empty origin asks for no replacement: index.html is expected back as the unchanged kPage.
  const auto pages = pack_directory(root_, "");
  ASSERT_TRUE(pages.ok()) << pages.error().message;
  // Byte order of the keys, whatever order the directory lists the files in.
  const std::vector<std::string> expected_keys = {"/B.txt",
                                                  "/a.txt",
                                                  "/b.txt",
                                                  "/empty.txt",
                                                  "/index.html",
                                                  "/sub/app.js",
                                                  "/sub/deeper/data.bin",
                                                  "/z.txt"};
  // Must stop the test on a mismatch, because the loop below uses the position of a page to index
  // contents.
  ASSERT_EQ(keys_of(*pages), expected_keys);
  const std::string_view contents[] = {
      "capital bee", "ay", "bee", "", kPage, "console.log(1);", std::string_view{"\0\1\2\xFF", 4},
      "zed"};
  for (std::size_t i = 0; i < pages->size(); ++i) {
    SCOPED_TRACE((*pages)[i].key);
    const auto restored = brotli_decompress((*pages)[i].compressed);
    ASSERT_TRUE(restored.has_value());
    EXPECT_EQ(text_of(*restored), contents[i]);
  }

  // The directory may be named with a trailing separator without changing the keys.
  const auto again = pack_directory(root_.string() + "/", "");
  ASSERT_TRUE(again.ok()) << again.error().message;
  EXPECT_EQ(keys_of(*again), expected_keys);
}

TEST_F(PackDirectoryTest, SetsTheSiteOriginInHtmlPagesOnly) {
  // The script holds the same literal as the page, so only the kind of file can decide whether it
  // is replaced.
  write("sub/site.js", "const SITE = \"https://bbs.example.test\";");
  const auto pages = pack_directory(root_, "http://127.0.0.1:9");
  ASSERT_TRUE(pages.ok()) << pages.error().message;
  for (const auto& page : *pages) {
    SCOPED_TRACE(page.key);
    const std::string content = text_of(*brotli_decompress(page.compressed));
    if (page.key == "/index.html") {
      EXPECT_EQ(content, *replace_site_origin(kPage, "http://127.0.0.1:9"));
    } else if (page.key == "/sub/site.js") {
      EXPECT_EQ(content, "const SITE = \"https://bbs.example.test\";");
    }
  }
}

TEST_F(PackDirectoryTest, NamesTheFileThatLacksTheSiteMarker) {
  // With an origin given, one HTML page without the marker fails the whole packing, although
  // index.html has it.
  write("sub/other.html", "<!doctype html><p>no script");
  const auto pages = pack_directory(root_, "http://127.0.0.1:9");
  ASSERT_FALSE(pages.ok());
  EXPECT_NE(pages.error().message.find("other.html"), std::string::npos) << pages.error().message;
}

TEST_F(PackDirectoryTest, FailsForAMissingDirectory) {
  const auto pages = pack_directory(root_ / "absent", "");
  ASSERT_FALSE(pages.ok());
  EXPECT_NE(pages.error().message.find("absent"), std::string::npos) << pages.error().message;
}

TEST_F(PackDirectoryTest, WritesOutputOnlyWhenItChanges) {
  const fs::path output = root_ / "out" / "pages.cpp";
  // The folder "out" does not exist yet, so the first write has to create it. The value tells
  // whether the file was written: an equal text gives false, a different one true again.
  EXPECT_EQ(write_if_changed(output, "first").value(), true);
  EXPECT_EQ(write_if_changed(output, "first").value(), false);
  EXPECT_EQ(write_if_changed(output, "second").value(), true);
  std::ifstream in(output, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "second");

  // A regular file where the output's folder should be.
  EXPECT_FALSE(write_if_changed(root_ / "b.txt" / "pages.cpp", "x").ok());
}

TEST(RenderPageStore, EscapesKeysByteForByte) {
  // The key is split into two literals because a hex escape takes in every hex digit after it, and
  // "\xA91" would be read as one escape.
  const PackedPage pages[] = {
      {"/a\"b\\c/\xC3\xA9"
       "1\n",
       {0x1b, 0x00}}};
  const std::string source = render_page_store(pages, "http://127.0.0.1:9");
  // Three-digit octal escapes, so the "1" after the accented letter stays a character of its own.
  EXPECT_NE(source.find(R"({"/a\042b\134c/\303\2511\012", kPage0})"), std::string::npos) << source;
  EXPECT_NE(source.find(R"(kSiteOrigin{"http://127.0.0.1:9"})"), std::string::npos) << source;
}

}  // namespace
}  // namespace yf::tools
