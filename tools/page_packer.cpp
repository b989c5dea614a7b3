#include "page_packer.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include <brotli/encode.h>

#include <yf/asset_resolver.hpp>
#include <yf/page_store.hpp>

namespace yf::tools {
namespace {

namespace fs = std::filesystem;

constexpr int kQuality = 11;
constexpr int kWindowBits = 22;
constexpr std::string_view kSiteMarker = "const SITE = \"";
constexpr std::size_t kBytesPerLine = 16;

constexpr bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
constexpr bool is_hostname_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '-' || c == '.';
}
constexpr bool is_ipv6_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
}

Error origin_error(std::string_view origin, std::string_view reason) {
  return Error{"site origin \"" + std::string{origin} + "\" " + std::string{reason} +
               " (expected http(s)://host[:port])"};
}

Result<std::string> read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return Error{"cannot open " + file.string() + " for reading"};
  std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return Error{"cannot read " + file.string()};
  return content;
}

std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A C++ string literal holding `text` byte for byte. Octal escapes always take three digits, so
// a following digit cannot extend them.
std::string cpp_string_literal(std::string_view text) {
  std::string literal = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
      literal.push_back(c);
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\%03o", byte);
      literal.append(escape);
    }
  }
  literal.push_back('"');
  return literal;
}

}  // namespace

Result<void> check_site_origin(std::string_view origin) {
  std::string_view rest = origin;
  if (rest.starts_with("https://")) {
    rest.remove_prefix(8);
  } else if (rest.starts_with("http://")) {
    rest.remove_prefix(7);
  } else {
    return origin_error(origin, "does not start with http:// or https://");
  }

  std::size_t host_end = 0;
  if (rest.starts_with('[')) {
    host_end = rest.find(']');
    if (host_end == std::string_view::npos || host_end == 1 ||
        !std::all_of(rest.begin() + 1, rest.begin() + static_cast<std::ptrdiff_t>(host_end),
                     is_ipv6_char))
      return origin_error(origin, "has a malformed IPv6 host");
    ++host_end;
  } else {
    host_end = static_cast<std::size_t>(
        std::find_if_not(rest.begin(), rest.end(), is_hostname_char) - rest.begin());
    if (host_end == 0) return origin_error(origin, "has no host");
  }

  const std::string_view after_host = rest.substr(host_end);
  if (after_host.empty()) return success();
  if (after_host.front() != ':')
    return origin_error(origin, "has something other than a port after the host");
  const std::string_view port = after_host.substr(1);
  if (port.empty() || port.size() > 5 || !std::ranges::all_of(port, is_digit) ||
      std::stoul(std::string{port}) > 65535)
    return origin_error(origin, "has an invalid port");
  return success();
}

namespace {

struct Span {
  std::size_t start = 0;
  std::size_t end = 0;
};

// Where the value of the page's SITE literal lies.
Result<Span> site_literal(std::string_view html) {
  const std::size_t marker = html.find(kSiteMarker);
  if (marker == std::string_view::npos)
    return Error{"the page has no `" + std::string{kSiteMarker} +
                 "...\";` line to set the site origin in"};
  const std::size_t value_start = marker + kSiteMarker.size();
  const std::size_t value_end = html.find('"', value_start);
  if (value_end == std::string_view::npos)
    return Error{"the `" + std::string{kSiteMarker} + "` literal in the page is not closed"};
  return Span{value_start, value_end};
}

}  // namespace

Result<std::string> site_origin_of(std::string_view html) {
  const auto literal = site_literal(html);
  if (!literal) return literal.error();
  std::string origin{html.substr(literal->start, literal->end - literal->start)};
  if (auto valid = check_site_origin(origin); !valid) return valid.error();
  return origin;
}

Result<std::string> replace_site_origin(std::string_view html, std::string_view origin) {
  if (auto valid = check_site_origin(origin); !valid) return valid.error();
  const auto literal = site_literal(html);
  if (!literal) return literal.error();
  const std::size_t value_start = literal->start;
  const std::size_t value_end = literal->end;
  std::string replaced{html.substr(0, value_start)};
  replaced.append(origin);
  replaced.append(html.substr(value_end));
  return replaced;
}

Result<std::vector<std::uint8_t>> compress_page(std::span<const std::uint8_t> content, bool text) {
  std::size_t size = BrotliEncoderMaxCompressedSize(content.size());
  if (size == 0) return Error{"file too large to compress"};
  std::vector<std::uint8_t> compressed(size);
  if (!BrotliEncoderCompress(kQuality, kWindowBits, text ? BROTLI_MODE_TEXT : BROTLI_MODE_GENERIC,
                             content.size(), content.data(), &size, compressed.data()))
    return Error{"Brotli compression failed"};
  compressed.resize(size);
  // The store must give back exactly what was packed; check it here rather than at run time.
  const auto restored = brotli_decompress(compressed);
  if (!restored || !std::ranges::equal(*restored, content))
    return Error{"compressed data does not decompress to the original"};
  return compressed;
}

Result<std::vector<PackedPage>> pack_directory(const fs::path& input_directory,
                                               std::string_view site_origin) {
  std::error_code ec;
  // Without a trailing separator, every walked path is the directory followed by the relative path.
  fs::path directory = input_directory.lexically_normal();
  if (directory.has_relative_path() && directory.filename().empty())
    directory = directory.parent_path();
  if (!fs::is_directory(directory, ec))
    return Error{"input directory " + directory.string() + " does not exist or is not a directory"};

  std::vector<fs::path> files;
  fs::recursive_directory_iterator walk(directory, ec);
  if (ec) return Error{"cannot list " + directory.string() + ": " + ec.message()};
  for (const fs::recursive_directory_iterator end; walk != end; walk.increment(ec)) {
    if (ec) return Error{"cannot list " + directory.string() + ": " + ec.message()};
    if (walk->is_regular_file(ec)) files.push_back(walk->path());
    if (ec) return Error{"cannot inspect " + walk->path().string() + ": " + ec.message()};
  }
  if (ec) return Error{"cannot list " + directory.string() + ": " + ec.message()};

  std::vector<PackedPage> pages;
  pages.reserve(files.size());
  for (const fs::path& file : files) {
    const fs::path relative = file.lexically_relative(directory);
    const bool is_html = relative.extension() == ".html";
    auto content = read_file(file);
    if (!content) return content.error();
    if (is_html && !site_origin.empty()) {
      auto replaced = replace_site_origin(*content, site_origin);
      if (!replaced) return Error{file.string() + ": " + replaced.error().message};
      *content = std::move(*replaced);
    }
    auto compressed = compress_page(as_bytes(*content), is_html);
    if (!compressed) return Error{file.string() + ": " + compressed.error().message};
    pages.push_back({asset_key(relative.generic_string()), std::move(*compressed)});
  }

  // Keys, not directory order, decide the layout, so the output is the same on every machine.
  std::ranges::sort(pages, {}, &PackedPage::key);
  const auto duplicate = std::ranges::adjacent_find(pages, {}, &PackedPage::key);
  if (duplicate != pages.end()) return Error{"two files map to the asset key " + duplicate->key};
  return pages;
}

std::string render_page_store(std::span<const PackedPage> pages, std::string_view site_origin) {
  std::string out =
      "// Generated by pack_pages from the front-end folder. Do not edit.\n"
      "#include <cstdint>\n#include <string_view>\n\n"
      "#include <yf/generated_pages.hpp>\n"
      "#include <yf/page_store.hpp>\n\n"
      "namespace yf::generated {\n";
  char hex[8];
  for (std::size_t index = 0; index < pages.size(); ++index) {
    out += "\n// " + cpp_string_literal(pages[index].key) + "\n";
    out += "constexpr std::uint8_t kPage" + std::to_string(index) + "[] = {";
    const auto& bytes = pages[index].compressed;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      out += i % kBytesPerLine == 0 ? "\n   " : "";
      std::snprintf(hex, sizeof hex, " 0x%02x,", bytes[i]);
      out += hex;
    }
    out += "\n};\n";
  }
  if (pages.empty()) {
    out += "\nconstinit const PageStore kPageStore{std::span<const PageEntry>{}};\n";
  } else {
    out += "\nconstexpr PageEntry kPageEntries[] = {\n";
    for (std::size_t index = 0; index < pages.size(); ++index)
      out += "    {" + cpp_string_literal(pages[index].key) + ", kPage" + std::to_string(index) +
             "},\n";
    out += "};\n\nconstinit const PageStore kPageStore{kPageEntries};\n";
  }
  out +=
      "\nconstinit const std::string_view kSiteOrigin{" + cpp_string_literal(site_origin) + "};\n";
  out += "\n}  // namespace yf::generated\n";
  return out;
}

Result<bool> write_if_changed(const fs::path& file, std::string_view content) {
  std::error_code ec;
  if (fs::exists(file, ec)) {
    auto existing = read_file(file);
    if (existing && *existing == content) return false;
  }
  if (file.has_parent_path()) {
    fs::create_directories(file.parent_path(), ec);
    if (ec) return Error{"cannot create " + file.parent_path().string() + ": " + ec.message()};
  }
  // Write beside the target and rename, so that an interrupted run leaves no half-written file.
  fs::path temporary = file;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return Error{"cannot open " + temporary.string() + " for writing"};
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    if (!out) return Error{"cannot write " + temporary.string()};
  }
  fs::rename(temporary, file, ec);
  if (ec) {
    const std::string reason = ec.message();
    fs::remove(temporary, ec);
    return Error{"cannot replace " + file.string() + ": " + reason};
  }
  return true;
}

}  // namespace yf::tools
