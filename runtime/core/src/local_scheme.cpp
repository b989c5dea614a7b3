/*
 * Answers page requests with the application's own assets. serve reduces the URL to its path, asks
 * the resolver for it and turns the outcome into a response: 200 with the asset's bytes and media
 * type, or 500 with the resolver's error message as plain text. Both outcomes name origin_ as the
 * allowed origin.
 */
#include <yf/local_scheme.hpp>

#include <algorithm>
#include <cstddef>

namespace yf {
namespace {

constexpr bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  constexpr auto lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

// RFC 3986: a letter followed by letters, digits, "+", "-" or ".".
constexpr bool is_scheme(std::string_view text) {
  constexpr auto is_letter = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  };
  return !text.empty() && is_letter(text.front()) && std::ranges::all_of(text, [&](char c) {
    return is_letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
  });
}

}  // namespace

std::string_view HttpResponse::header(std::string_view name) const {
  // Header names are case-insensitive in HTTP.
  const auto found = std::ranges::find_if(headers, [name](const auto& header) {
    return equal_ignoring_ascii_case(header.first, name);
  });
  // A missing header and one with an empty value look the same to the caller.
  return found == headers.end() ? std::string_view{} : std::string_view{found->second};
}

std::string_view url_path(std::string_view url) {
  // The query and fragment go first, so that a "://" or "/" inside them is not taken for part of
  // the address.
  url = url.substr(0, url.find_first_of("?#"));
  // Skip "scheme://host[:port]"; the path starts at the first "/" after the authority.
  if (const std::size_t scheme_end = url.find("://");
      scheme_end != std::string_view::npos && is_scheme(url.substr(0, scheme_end))) {
    const std::size_t path_start = url.find('/', scheme_end + 3);
    url = path_start == std::string_view::npos ? std::string_view{} : url.substr(path_start);
  }
  return url.empty() ? std::string_view{"/"} : url;
}

HttpResponse LocalScheme::serve(std::string_view url) const {
  HttpResponse response;
  auto asset = resolver_.resolve(url_path(url));
  if (asset) {
    response.status = 200;
    response.headers = {{"Content-Type", std::move(asset->media_type)},
                        {"Access-Control-Allow-Origin", origin_}};
    response.body = std::move(asset->bytes);
  } else {
    const std::string& message = asset.error().message;
    response.status = 500;
    response.headers = {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", origin_}};
    response.body.assign(message.begin(), message.end());
  }
  return response;
}

}  // namespace yf
