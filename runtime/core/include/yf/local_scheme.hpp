// Answers requests of the local scheme from the page store.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <yf/asset_resolver.hpp>

namespace yf {

struct HttpResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;

  std::string_view header(std::string_view name) const;
};

class LocalScheme {
 public:
  // `origin` is the local origin as the web view sees it, e.g. "yfapp://localhost".
  LocalScheme(const AssetResolver& resolver, std::string origin)
      : resolver_(resolver), origin_(std::move(origin)) {}

  // Serves one request URL of the local scheme: 200 with the file, or 500 with the error text.
  HttpResponse serve(std::string_view url) const;

  const std::string& origin() const { return origin_; }

 private:
  const AssetResolver& resolver_;
  std::string origin_;
};

// The path of a URL after its origin, cut at the first "?" or "#".
std::string_view url_path(std::string_view url);

}  // namespace yf
