/*
 * Turns a request path into an asset from the store, falling back to other names when the exact
 * one is missing. `resolve` trims one trailing slash, decodes the path, then tries up to four
 * candidate names in order. Every candidate goes through `asset_key`, which gives the rooted,
 * slash-separated form used for the lookup. The first hit is returned with its media type and an
 * HTML flag, and an error results only when even the start page is absent.
 */
#include <yf/asset_resolver.hpp>

#include <array>
#include <cstddef>
#include <optional>
#include <utility>

#include <yf/media_type.hpp>
#include <yf/utf8.hpp>

namespace yf {
namespace {

constexpr std::string_view kStartPage = "index.html";

constexpr bool is_separator(char c) {
  return c == '/' || c == '\\';
}

constexpr std::optional<std::uint8_t> hex_value(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  return std::nullopt;
}

}  // namespace

// Rebuilds the path from its components, each preceded by one "/", and drops empty and "."
// components. So "a//b/./c" and "\a\b\c" both become "/a/b/c", and an empty path becomes "/".
std::string asset_key(std::string_view path) {
  std::string key;
  key.reserve(path.size() + 1);
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !is_separator(path[end])) ++end;
    const std::string_view component = path.substr(start, end - start);
    if (!component.empty() && component != ".") {
      key.push_back('/');
      key.append(component);
    }
    // Steps past the separator. After the last component `end` equals the size, so `start` exceeds
    // it and the loop ends.
    start = end + 1;
  }
  if (key.empty()) key.push_back('/');
  return key;
}

std::string percent_decode_utf8(std::string_view path) {
  std::string bytes;
  bytes.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '%' && i + 2 < path.size()) {
      const auto high = hex_value(path[i + 1]);
      const auto low = hex_value(path[i + 2]);
      // Both digits must be valid: "%41" gives 4 << 4 | 1 = 65, which is "A". Decoded output is
      // not scanned again, so "%2541" yields "%41".
      if (high && low) {
        bytes.push_back(static_cast<char>(*high << 4 | *low));
        i += 2;
        continue;
      }
    }
    // A "%" without two hex digits after it is an ordinary character.
    bytes.push_back(path[i]);
  }
  // Validation waits until all bytes are decoded, because one character may span several escapes,
  // as in "%C3%A9".
  return sanitize_utf8(bytes);
}

Result<Asset> AssetResolver::resolve(std::string_view request_path) const {
  if (request_path.ends_with('/')) request_path.remove_suffix(1);
  const std::string decoded = percent_decode_utf8(request_path);
  std::string path;
  if (decoded.empty()) {
    path = kStartPage;
  } else {
    path = decoded.starts_with('/') ? decoded.substr(1) : decoded;
  }

  // The path as given, then as a page without its extension, then as a folder with its own
  // start page, and finally the landing page, so that every local path shows something.
  const std::array<std::string, 4> candidates = {path, path + ".html", path + "/index.html",
                                                 std::string{kStartPage}};
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const std::string key = asset_key(candidates[i]);
    if (auto bytes = store_.get(key)) {
      Asset asset;
      asset.media_type = std::string{media_type_for(*bytes, path)};
      // Judged by the key that matched, not by the request: "docs" answered from "/docs.html"
      // counts as HTML.
      asset.is_html = key.ends_with(".html");
      asset.bytes = std::move(*bytes);
      return asset;
    }
    if (i + 1 < candidates.size() && log_)
      log_("debug", "asset `" + candidates[i] + "` not found; fallback to " + candidates[i + 1]);
  }
  std::string message = "asset not found: " + path;
  if (log_) log_("error", message);
  return Error{std::move(message)};
}

}  // namespace yf
