#include <yf/url.hpp>

namespace yf {
namespace {

constexpr bool is_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr bool is_scheme_char(char c) {
  return is_letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

}  // namespace

bool is_on_origin(std::string_view address, std::string_view origin) {
  if (origin.empty() || !address.starts_with(origin)) return false;
  const std::string_view rest = address.substr(origin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

std::string_view url_scheme(std::string_view address) {
  const auto colon = address.find(':');
  if (colon == std::string_view::npos || colon == 0 || !is_letter(address.front())) return {};
  for (const char c : address.substr(0, colon))
    if (!is_scheme_char(c)) return {};
  return address.substr(0, colon);
}

}  // namespace yf
