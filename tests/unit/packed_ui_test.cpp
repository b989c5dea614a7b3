// The store that the build packs from the front-end folder gives back every file unchanged.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include <yf/asset_resolver.hpp>
#include <yf/generated_pages.hpp>
#include <yf/local_scheme.hpp>

#include "test_store.hpp"

namespace yf {
namespace {

namespace fs = std::filesystem;

// This must be the same folder the store was packed from, or the comparisons below mean nothing.
const fs::path kUiDir{YF_TEST_UI_DIR};

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PackedUi, GivesBackEveryFileByteForByte) {
  // Stops with a clear message on a wrong folder, before the directory iterator below throws
  // because it is missing.
  ASSERT_TRUE(fs::is_regular_file(kUiDir / "index.html")) << kUiDir << " has no index.html";
  std::set<std::string> packed_keys;
  for (const auto& entry : generated::kPageStore.entries()) packed_keys.emplace(entry.key);

  std::set<std::string> file_keys;
  for (const auto& entry : fs::recursive_directory_iterator(kUiDir)) {
    if (!entry.is_regular_file()) continue;
    // The path is made relative to the folder, with forward slashes on every platform, and then
    // passes through asset_key so that it has the form of the stored keys.
    const std::string key = asset_key(entry.path().lexically_relative(kUiDir).generic_string());
    SCOPED_TRACE(key);
    file_keys.insert(key);
    const auto stored = generated::kPageStore.get(key);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(test::text_of(*stored), read_file(entry.path()));
  }
  // The loop finds files that the store lacks or has changed. Comparing the sets also finds the
  // reverse, an entry whose file is no longer in the folder.
  EXPECT_EQ(packed_keys, file_keys) << "the store holds exactly one entry per file";
}

TEST(PackedUi, ServesTheLandingPageAtTheRoot) {
  const AssetResolver resolver(generated::kPageStore);
  const LocalScheme scheme(resolver, "http://yfapp.localhost");
  // The query is dropped, which leaves "/", and that must give index.html.
  const HttpResponse response = scheme.serve("http://yfapp.localhost/?preview=1");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.header("Content-Type"), "text/html");
  EXPECT_EQ(test::text_of(response.body), read_file(kUiDir / "index.html"));
}

}  // namespace
}  // namespace yf
