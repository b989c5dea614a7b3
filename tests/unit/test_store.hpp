// A page store assembled inside a test, with contents compressed independently of the code under
// test.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <yf/page_store.hpp>

namespace yf::test {

inline std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

inline std::string text_of(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

inline std::vector<std::uint8_t> brotli_compress(std::string_view content) {
  std::size_t size = BrotliEncoderMaxCompressedSize(content.size());
  std::vector<std::uint8_t> compressed(size);
  const bool ok = BrotliEncoderCompress(
      BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
      reinterpret_cast<const std::uint8_t*>(content.data()), &size, compressed.data());
  EXPECT_TRUE(ok) << "test fixture could not compress its content";
  compressed.resize(size);
  return compressed;
}

class TestStore {
 public:
  TestStore() = default;
  TestStore(const TestStore&) = delete;
  TestStore& operator=(const TestStore&) = delete;

  TestStore& add(std::string key, std::string_view content) {
    return add_stored(std::move(key), brotli_compress(content));
  }

  // Stores the bytes as they are, e.g. bytes that are no Brotli stream at all.
  TestStore& add_stored(std::string key, std::vector<std::uint8_t> stored) {
    // Deques keep their elements in place, so the entries' views stay valid.
    const std::string& owned_key = keys_.emplace_back(std::move(key));
    const std::vector<std::uint8_t>& owned_bytes = blobs_.emplace_back(std::move(stored));
    entries_.push_back({owned_key, owned_bytes});
    return *this;
  }

  PageStore store() const { return PageStore{entries_}; }

 private:
  std::deque<std::string> keys_;
  std::deque<std::vector<std::uint8_t>> blobs_;
  std::vector<PageEntry> entries_;
};

}  // namespace yf::test
