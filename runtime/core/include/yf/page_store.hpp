// The pages carried inside the executable: a fixed table from asset key to Brotli-compressed bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace yf {

struct PageEntry {
  std::string_view key;  // "/" followed by the path components joined with "/"
  std::span<const std::uint8_t> compressed;
};

class PageStore {
 public:
  constexpr explicit PageStore(std::span<const PageEntry> entries) : entries_(entries) {}

  // The decompressed file, or nothing when the key is absent or its bytes do not decompress.
  // Decompresses afresh on every call; nothing is cached.
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;

  std::span<const PageEntry> entries() const { return entries_; }

 private:
  std::span<const PageEntry> entries_;
};

// Decompresses one Brotli stream through fixed-size streaming buffers.
std::optional<std::vector<std::uint8_t>> brotli_decompress(
    std::span<const std::uint8_t> compressed);

}  // namespace yf
