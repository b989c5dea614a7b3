// Maps request paths of the local scheme to files of the page store, with the fallbacks that give
// every path without a file of its own the landing page.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <yf/page_store.hpp>
#include <yf/result.hpp>

namespace yf {

struct Asset {
  std::vector<std::uint8_t> bytes;
  std::string media_type;
  bool is_html = false;
};

// The asset key of a relative path: "/" followed by its components joined with "/". Both "/" and
// "\" separate components; empty and "." components are dropped; ".." is kept as it is.
std::string asset_key(std::string_view path);

// Percent-decodes a path and reads it as UTF-8, replacing invalid sequences with U+FFFD.
std::string percent_decode_utf8(std::string_view path);

// Receives the resolver's diagnostics (debug lines for each fallback, an error line when nothing
// is found). The program installs none, so by default they go nowhere.
using AssetLog = std::function<void(std::string_view level, std::string_view line)>;

class AssetResolver {
 public:
  explicit AssetResolver(const PageStore& store, AssetLog log = {})
      : store_(store), log_(std::move(log)) {}

  // Resolves one request path (query and fragment already removed). Fails with
  // "asset not found: " followed by the decoded path.
  Result<Asset> resolve(std::string_view request_path) const;

 private:
  const PageStore& store_;
  AssetLog log_;
};

}  // namespace yf
