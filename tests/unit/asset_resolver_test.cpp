/*
 * Checks how a requested path becomes a stored page: asset_key builds the lookup key,
 * percent_decode_utf8 undoes URL escapes, and AssetResolver combines them with a chain of
 * fallbacks. The tests are mostly tables of cases, with SCOPED_TRACE naming the path that failed.
 * A small in-memory store supplies the pages, and a logging callback collects lines so that the
 * number of fallbacks can be checked as well as the content served.
 */
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <yf/asset_resolver.hpp>

#include "test_store.hpp"

namespace yf {
namespace {

using test::bytes_of;
using test::text_of;

// Stored as "/index.html", the last fallback; getting this text back for another path shows that
// the chain ran to its end.
constexpr std::string_view kLanding = "<!doctype html><title>landing</title>";

// Both slashes separate components, empty and "." components are dropped, and the key starts with
// one "/". So "./a//b/./c/" leaves a, b and c and gives "/a/b/c". A ".." stays as an ordinary
// name, and letter case is kept.
TEST(AssetKey, JoinsComponentsWithoutNormalising) {
  const struct {
    std::string_view path;
    std::string_view key;
  } cases[] = {
      {"index.html", "/index.html"},
      {"/index.html", "/index.html"},
      {"docs\\guide\\a.txt", "/docs/guide/a.txt"},
      {"./a//b/./c/", "/a/b/c"},
      {"a\\/b", "/a/b"},
      {"a/../b", "/a/../b"},
      {"../x", "/../x"},
      {".../x", "/.../x"},
      {"Docs/INDEX.html", "/Docs/INDEX.html"},
      {"", "/"},
      {"/./", "/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(asset_key(c.path), c.key);
  }
}

// An escape needs two hex digits, otherwise its "%" stays: in "%%41" the first "%" is followed by
// "%4", so it is kept, and "%41" then becomes "A". Decoded bytes that are not valid UTF-8 turn
// into U+FFFD, two of them for "%C0%AE". The "%00" case gives its string a length, since a plain
// literal would end at the zero byte.
TEST(PercentDecodeUtf8, DecodesValidEscapesAndKeepsTheRest) {
  const struct {
    std::string_view path;
    std::string decoded;
  } cases[] = {
      {"/index%2Ehtml", "/index.html"},
      {"/index%2ehtml", "/index.html"},
      {"%2F%5c", "/\\"},
      {"%", "%"},
      {"%zz", "%zz"},
      {"%4", "%4"},
      {"a%4g", "a%4g"},
      {"%%41", "%A"},
      {"+ and %20", "+ and  "},
      {"%00", std::string{"\0", 1}},
      {"%E6%9B%9C%E5%B8%86", "曜帆"},
      {"%FF", "\xEF\xBF\xBD"},
      {"%C3", "\xEF\xBF\xBD"},
      {"%C0%AE", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong "."
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(percent_decode_utf8(c.path), c.decoded);
  }
}

// Owns copies of the text, because the callback receives views that need not stay valid after it
// returns.
struct LogLine {
  std::string level;
  std::string text;
};

class AssetResolverTest : public ::testing::Test {
 protected:
  // The odd keys are deliberate: "/a/../secret.txt" and "/%zz" can be reached only if ".." and a
  // malformed escape are left alone. "/broken.html" is stored as raw bytes that fail to
  // decompress, so the key exists but has no usable content.
  AssetResolverTest() {
    fixture_.add("/index.html", kLanding)
        .add("/about.html", "<!doctype html>about")
        .add("/docs/index.html", "<p>docs</p>")
        .add("/guide.html", "<p>guide page</p>")
        .add("/guide/index.html", "<p>guide folder</p>")
        .add("/app.js", "console.log(1);")
        .add("/a/../secret.txt", "behind dots")
        .add("/%zz", "literal percent")
        .add("/caf\xC3\xA9.txt", "accented")
        .add_stored("/broken.html", bytes_of("these bytes are no brotli stream"));
    store_ = fixture_.store();
  }

  // The callback writes to this fixture's log_, so it must not be used after the fixture is gone.
  AssetLog capture() {
    return [this](std::string_view level, std::string_view text) {
      log_.push_back({std::string{level}, std::string{text}});
    };
  }

  test::TestStore fixture_;
  PageStore store_{std::span<const PageEntry>{}};  // set once the fixture is filled
  std::vector<LogLine> log_;
};

// For a path P the keys are tried in the order P, P.html, P/index.html, /index.html. "/docs"
// misses twice before "/docs/index.html" is found, so it logs 2 lines; "/offline" misses three
// times and ends at the landing page with 3.
TEST_F(AssetResolverTest, ResolvesPathsThroughTheFallbacks) {
  const struct {
    std::string_view path;
    std::string_view content;
    std::string_view media_type;
    bool is_html;
    std::size_t fallbacks;  // debug lines: one per key that was tried in vain
  } cases[] = {
      {"/", kLanding, "text/html", true, 0},
      {"", kLanding, "text/html", true, 0},
      {"index.html", kLanding, "text/html", true, 0},
      {"/index.html", kLanding, "text/html", true, 0},
      {"/index.html/", kLanding, "text/html", true, 0},
      {"/index%2Ehtml", kLanding, "text/html", true, 0},
      {"/index", kLanding, "text/html", true, 1},
      {"/about", "<!doctype html>about", "text/html", true, 1},
      {"/guide", "<p>guide page</p>", "text/html", true, 1},  // "P.html" before "P/index.html"
      {"/docs", "<p>docs</p>", "text/html", true, 2},
      {"/docs/", "<p>docs</p>", "text/html", true, 2},
      {"/offline", kLanding, "text/html", true, 3},
      {"/a/b/c", kLanding, "text/html", true, 3},
      {"/INDEX.html", kLanding, "text/html", true, 3},  // letter case is significant
      {"/app.js", "console.log(1);", "text/javascript", false, 0},
      {"/a/../secret.txt", "behind dots", "text/plain", false, 0},
      {"/secret.txt", kLanding, "text/html", true, 3},  // ".." is never resolved
      {"/caf%C3%A9.txt", "accented", "text/plain", false, 0},
      {"/%zz", "literal percent", "application/octet-stream", false, 0},
      {"/%", kLanding, "text/html", true, 3},
      {"/%4", kLanding, "text/html", true, 3},
      {"/%FF", kLanding, "text/html", true, 3},
      {"/broken.html", kLanding, "text/html", true, 3},  // does not decompress: absent
      {"/broken", kLanding, "text/html", true, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // The log is shared by the whole table, so it is emptied to count one case at a time.
    log_.clear();
    const AssetResolver resolver(store_, capture());
    const auto asset = resolver.resolve(c.path);
    // ASSERT rather than EXPECT: the checks below read the asset, which a failed result does not
    // have.
    ASSERT_TRUE(asset.ok()) << asset.error().message;
    EXPECT_EQ(text_of(asset->bytes), c.content);
    EXPECT_EQ(asset->media_type, c.media_type);
    EXPECT_EQ(asset->is_html, c.is_html);
    EXPECT_EQ(log_.size(), c.fallbacks);
    for (const auto& line : log_) EXPECT_EQ(line.level, "debug") << line.text;
  }
}

TEST_F(AssetResolverTest, FallbackLinesNameTheKeysTried) {
  const AssetResolver resolver(store_, capture());
  ASSERT_TRUE(resolver.resolve("/offline").ok());
  ASSERT_EQ(log_.size(), 3u);
  // The first line belongs to the miss on "/offline" but must name "offline.html", the key tried
  // next; the second must name the one after that.
  EXPECT_NE(log_[0].text.find("offline.html"), std::string::npos) << log_[0].text;
  EXPECT_NE(log_[1].text.find("offline/index.html"), std::string::npos) << log_[1].text;
}

// Uses a path that falls back three times, so the places that would log are reached with no
// callback set.
TEST_F(AssetResolverTest, ResolvesWithoutALogger) {
  const AssetResolver resolver(store_);
  EXPECT_TRUE(resolver.resolve("/offline").ok());
}

// Without "/index.html" the last fallback misses too, and resolving fails. The message carries the
// decoded path without one leading "/" and without trailing ones: "/%2Fx" decodes to "//x" and is
// reported as "/x". An empty path is reported as "index.html".
TEST(AssetResolverWithoutLandingPage, FailsWithTheDecodedPath) {
  test::TestStore fixture;
  fixture.add("/only.txt", "only").add_stored("/broken.html", bytes_of("no brotli"));
  const PageStore store = fixture.store();
  const struct {
    std::string_view path;
    std::string error;
  } cases[] = {
      {"/missing", "asset not found: missing"},
      {"/", "asset not found: index.html"},
      {"", "asset not found: index.html"},
      {"/a/b/", "asset not found: a/b"},
      {"/%2Fx", "asset not found: /x"},  // only one leading "/" is removed
      {"/%", "asset not found: %"},
      {"/%zz", "asset not found: %zz"},
      {"/%4", "asset not found: %4"},
      {"/%FF", "asset not found: \xEF\xBF\xBD"},
      {"/%E6%9B%9C", "asset not found: 曜"},
      {"/broken.html", "asset not found: broken.html"},
      {"/broken", "asset not found: broken"},
      {"/x/../only.txt", "asset not found: x/../only.txt"},
      {"/ONLY.txt", "asset not found: ONLY.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::vector<LogLine> log;
    const AssetResolver resolver(store, [&log](std::string_view level, std::string_view text) {
      log.push_back({std::string{level}, std::string{text}});
    });
    const auto asset = resolver.resolve(c.path);
    ASSERT_FALSE(asset.ok());
    EXPECT_EQ(asset.error().message, c.error);
    // Three fallback lines and the final error, even for "/", where the first and the last key are
    // both "/index.html".
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log.back().level, "error");
    EXPECT_NE(log.back().text.find(c.error), std::string::npos) << log.back().text;
  }
}

}  // namespace
}  // namespace yf
