// Build-time tool: packs every file of the front-end folder, Brotli-compressed, into a C++ source
// file that defines the embedded page store.
//
//   pack_pages --input-dir DIR --output FILE.cpp [--site-origin URL] [--extra-dir DIR]
//
// --extra-dir adds the files of a second folder (test builds: pages for the tests), unchanged.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "page_packer.hpp"

namespace {

struct Options {
  std::string input_dir;
  std::string output;
  std::string site_origin;  // empty: keep the pages' own origin
  std::string extra_dir;    // empty: none
};

constexpr std::string_view kUsage =
    "usage: pack_pages --input-dir DIR --output FILE.cpp [--site-origin http(s)://host[:port]] "
    "[--extra-dir DIR]";

yf::Result<Options> parse_options(std::span<char*> arguments) {
  Options options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view name = arguments[i];
    std::string* target = name == "--input-dir"     ? &options.input_dir
                          : name == "--output"      ? &options.output
                          : name == "--site-origin" ? &options.site_origin
                          : name == "--extra-dir"   ? &options.extra_dir
                                                    : nullptr;
    if (!target) return yf::Error{"unknown argument " + std::string{name}};
    if (i + 1 == arguments.size()) return yf::Error{std::string{name} + " needs a value"};
    *target = arguments[++i];
  }
  if (options.input_dir.empty() || options.output.empty())
    return yf::Error{"--input-dir and --output are required"};
  return options;
}

// The origin the landing page hands over to: the one packed into it, else its own SITE line. A
// folder without a landing page hands over to no site.
yf::Result<std::string> site_origin(const Options& options) {
  if (!options.site_origin.empty()) return options.site_origin;
  const std::filesystem::path landing = std::filesystem::path(options.input_dir) / "index.html";
  std::ifstream in(landing, std::ios::binary);
  if (!in) return std::string{};
  const std::string html{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto origin = yf::tools::site_origin_of(html);
  if (!origin) return yf::Error{landing.string() + ": " + origin.error().message};
  return origin;
}

yf::Result<void> run(const Options& options) {
  if (!options.site_origin.empty())
    if (auto valid = yf::tools::check_site_origin(options.site_origin); !valid) return valid;
  auto pages = yf::tools::pack_directory(options.input_dir, options.site_origin);
  if (!pages) return pages.error();
  if (!options.extra_dir.empty()) {
    auto extra = yf::tools::pack_directory(options.extra_dir, "");
    if (!extra) return extra.error();
    for (auto& page : *extra) {
      for (const auto& existing : *pages)
        if (existing.key == page.key)
          return yf::Error{"the extra folder's " + page.key + " would replace a page"};
      pages->push_back(std::move(page));
    }
    std::ranges::sort(*pages, {}, &yf::tools::PackedPage::key);
  }
  auto site = site_origin(options);
  if (!site) return site.error();
  auto written =
      yf::tools::write_if_changed(options.output, yf::tools::render_page_store(*pages, *site));
  if (!written) return written.error();
  return yf::success();
}

}  // namespace

int main(int argc, char** argv) {
  const auto options =
      parse_options(std::span<char*>{argv, static_cast<std::size_t>(argc)}.subspan(1));
  if (!options) {
    std::cerr << "pack_pages: " << options.error().message << "\n" << kUsage << "\n";
    return 2;
  }
  if (const auto result = run(options.value()); !result) {
    std::cerr << "pack_pages: " << result.error().message << "\n";
    return 1;
  }
  return 0;
}
