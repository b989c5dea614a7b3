#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <yf/page_store.hpp>

#include "test_store.hpp"

namespace yf {
namespace {

using test::brotli_compress;
using test::bytes_of;

// Content that Brotli cannot shrink much, so that its stream spans several 4096-byte input
// buffers and its output several output buffers.
std::string incompressible(std::size_t size) {
  std::string text(size, '\0');
  std::uint32_t state = 0x12345678;
  for (char& c : text) {
    state = state * 1664525u + 1013904223u;  // linear congruential generator
    c = static_cast<char>(state >> 24);
  }
  return text;
}

TEST(BrotliDecompress, RestoresContentOfAnySize) {
  const std::string samples[] = {
      "", "<!doctype html>",
      std::string(100'000, 'x'),  // small stream, output far larger than one buffer
      incompressible(20'000),     // stream larger than one input buffer
  };
  for (const std::string& content : samples) {
    SCOPED_TRACE("size " + std::to_string(content.size()));
    const auto restored = brotli_decompress(brotli_compress(content));
    ASSERT_TRUE(restored.has_value());
    EXPECT_EQ(*restored, bytes_of(content));
  }
}

TEST(BrotliDecompress, RefusesStreamsThatDoNotDecompressCompletely) {
  const std::vector<std::uint8_t> whole = brotli_compress(incompressible(20'000));
  ASSERT_GT(whole.size(), 4096u);
  const struct {
    const char* name;
    std::vector<std::uint8_t> stored;
  } cases[] = {
      {"no bytes", {}},
      {"not brotli", bytes_of("<!doctype html><p>plain text")},
      {"cut in the first input buffer", {whole.begin(), whole.begin() + 100}},
      {"cut after several input buffers", {whole.begin(), whole.end() - 1}},
      {"trailing bytes after the stream",
       [&] {
         auto longer = whole;
         longer.push_back(0);
         return longer;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(brotli_decompress(c.stored).has_value());
  }
}

TEST(PageStore, GetsDecompressedEntryByExactKey) {
  test::TestStore fixture;
  fixture.add("/index.html", "landing")
      .add("/docs/a.txt", "nested")
      .add_stored("/bad", bytes_of("xx"));
  const PageStore store = fixture.store();

  EXPECT_EQ(store.get("/index.html"), bytes_of("landing"));
  EXPECT_EQ(store.get("/docs/a.txt"), bytes_of("nested"));
  // Keys are byte strings: no case folding, no normalisation, no prefix matches.
  for (const char* absent : {"/INDEX.html", "index.html", "/index.htm", "/docs//a.txt", "/", ""}) {
    SCOPED_TRACE(absent);
    EXPECT_FALSE(store.get(absent).has_value());
  }
  EXPECT_FALSE(store.get("/bad").has_value()) << "an entry that does not decompress is absent";
}

}  // namespace
}  // namespace yf
