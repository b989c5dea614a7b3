/*
 * Chooses the media type of an asset from its first bytes or, failing that, from the extension of
 * its path. media_type_for asks looks_like_html first, which skips leading whitespace and then
 * tries a few prefixes and opening tags; only if that finds nothing does the extension table
 * decide. A path without a dot gives the octet-stream type, whereas an extension missing from the
 * table gives text/html.
 */
#include <yf/media_type.hpp>

#include <algorithm>
#include <cstddef>
#include <optional>

namespace yf {
namespace {

constexpr std::string_view kHtml = "text/html";
constexpr std::string_view kOctetStream = "application/octet-stream";

// Prefixes that mark a document as HTML on their own.
constexpr std::string_view kHtmlPrefixes[] = {"<!doctype html", "<!--"};

// Opening tags that mark a document as HTML when a space or ">" follows the tag name.
constexpr std::string_view kHtmlTags[] = {"html",  "head", "script", "iframe", "h1",
                                          "div",   "font", "table",  "a",      "style",
                                          "title", "b",    "body",   "br",     "p"};

struct ExtensionType {
  std::string_view extension;
  std::string_view media_type;
};

// Extensions are listed without the dot and compared exactly, letter case included.
constexpr ExtensionType kExtensionTypes[] = {
    {"css", "text/css"},
    {"less", "text/css"},
    {"sass", "text/css"},
    {"styl", "text/css"},
    {"csv", "text/csv"},
    {"html", "text/html"},
    {"ico", "image/vnd.microsoft.icon"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"json", "application/json"},
    {"jsonld", "application/ld+json"},
    {"mp4", "video/mp4"},
    {"bin", "application/octet-stream"},
    {"rtf", "application/rtf"},
    {"svg", "image/svg+xml"},
    {"txt", "text/plain"},
};

constexpr bool is_html_whitespace(std::uint8_t byte) {
  return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r' || byte == '\f';
}

constexpr std::uint8_t ascii_lower(std::uint8_t byte) {
  return byte >= 'A' && byte <= 'Z' ? static_cast<std::uint8_t>(byte - 'A' + 'a') : byte;
}

// Whether `content` starts with `prefix`, ignoring ASCII letter case.
bool starts_with_ignoring_case(std::span<const std::uint8_t> content, std::string_view prefix) {
  if (content.size() < prefix.size()) return false;
  // Only the content is lowered, so prefix must be given in lower case; a capital letter in it
  // could never match.
  return std::equal(prefix.begin(), prefix.end(), content.begin(), [](char expected, auto actual) {
    return static_cast<std::uint8_t>(expected) == ascii_lower(actual);
  });
}

bool looks_like_html(std::span<const std::uint8_t> content) {
  const auto first = std::ranges::find_if_not(content, is_html_whitespace);
  content = content.subspan(static_cast<std::size_t>(first - content.begin()));
  for (const std::string_view prefix : kHtmlPrefixes)
    if (starts_with_ignoring_case(content, prefix)) return true;
  if (content.empty() || content.front() != '<') return false;
  const auto after_bracket = content.subspan(1);
  for (const std::string_view tag : kHtmlTags) {
    // A tag name that ends the content has no byte after it to test; skipping it also keeps the
    // index below in range.
    if (!starts_with_ignoring_case(after_bracket, tag) || after_bracket.size() == tag.size())
      continue;
    // The byte after the name tells a tag from a longer one: for "<body>" the entry "b" matches
    // but is followed by "o", so the loop goes on to "body", which is followed by ">".
    const std::uint8_t terminator = after_bracket[tag.size()];
    if (terminator == ' ' || terminator == '>') return true;
  }
  return false;
}

std::optional<std::string_view> extension_of(std::string_view path) {
  // The last dot counts, so "app.min.js" gives "js". A path that ends in a dot gives an empty
  // extension, which is not the same as none.
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  return path.substr(dot + 1);
}

}  // namespace

std::string_view media_type_for(std::span<const std::uint8_t> content, std::string_view path) {
  // SVG documents may well start like HTML, but must keep their own type.
  if (!path.ends_with(".svg") && looks_like_html(content)) return kHtml;

  const auto extension = extension_of(path);
  if (!extension) return kOctetStream;
  for (const auto& [known, media_type] : kExtensionTypes)
    if (known == *extension) return media_type;
  return kHtml;  // unknown extensions are served as pages
}

}  // namespace yf
