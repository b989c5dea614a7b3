// The steps of packing the front-end folder into the generated page store, kept apart from the
// command line so that they can be tested.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <yf/result.hpp>

namespace yf::tools {

struct PackedPage {
  std::string key;  // asset key of the file's path relative to the packed folder
  std::vector<std::uint8_t> compressed;
};

// Accepts only "http://host[:port]" or "https://host[:port]", with no path, query or fragment.
Result<void> check_site_origin(std::string_view origin);

// Replaces the string literal of the first `const SITE = "` in an HTML page with `origin`.
Result<std::string> replace_site_origin(std::string_view html, std::string_view origin);

// The string literal of the first `const SITE = "` in an HTML page: the site the page hands over
// to.
Result<std::string> site_origin_of(std::string_view html);

// Brotli at quality 11 with a 22-bit window; `text` selects the encoder's text mode.
Result<std::vector<std::uint8_t>> compress_page(std::span<const std::uint8_t> content, bool text);

// Reads and compresses every regular file under `directory`, ordered by key. With a non-empty
// `site_origin`, HTML pages get it as their site origin first.
Result<std::vector<PackedPage>> pack_directory(const std::filesystem::path& directory,
                                               std::string_view site_origin);

// The C++ source that defines yf::generated::kPageStore with these pages, and
// yf::generated::kSiteOrigin as `site_origin` (empty: the pages hand over to no site).
std::string render_page_store(std::span<const PackedPage> pages, std::string_view site_origin);

// Writes `content` unless the file already holds exactly that, so that an unchanged store does
// not trigger a rebuild. Returns whether the file was written.
Result<bool> write_if_changed(const std::filesystem::path& file, std::string_view content);

}  // namespace yf::tools
