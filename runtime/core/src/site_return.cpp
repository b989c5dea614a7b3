/*
 * Builds landing page addresses whose query tells why the page is shown, and detects engine ends
 * that follow each other quickly. The addresses start from the start page cut at its query or
 * fragment, except after a network failure at launch, which gets the start page unchanged. The
 * address after an engine end is the one for a lost site with a failure count of 0.
 */
#include <yf/site_return.hpp>

namespace yf {
namespace {

constexpr bool is_unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

std::string percent_encode(std::string_view text) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size());
  for (const char c : text) {
    // The shift below needs an unsigned value: a negative char would index before kHex. The byte
    // 0xC3 becomes %C3.
    const auto byte = static_cast<unsigned char>(c);
    if (is_unreserved(byte)) {
      encoded.push_back(c);
    } else {
      encoded.push_back('%');
      encoded.push_back(kHex[byte >> 4]);
      encoded.push_back(kHex[byte & 0x0F]);
    }
  }
  return encoded;
}

// The landing page's flag for a refused certificate (read in ui/index.html).
constexpr std::string_view kCertificateRefused = "cert=1";

std::string without_query(std::string_view start_page) {
  return std::string(start_page.substr(0, start_page.find_first_of("?#")));
}

}  // namespace

std::string landing_address_for_failed_launch(std::string_view start_page, SiteFailure why) {
  if (why == SiteFailure::network) return std::string(start_page);
  std::string landing = without_query(start_page);
  landing.append("?").append(kCertificateRefused);
  return landing;
}

std::string landing_address_for_lost_site(std::string_view start_page, std::string_view address,
                                          unsigned failures, SiteFailure why) {
  std::string landing = without_query(start_page);
  // Encoding keeps the address's own separators from ending the return value early: a?b=1&c
  // becomes a%3Fb%3D1%26c.
  landing += "?return=" + percent_encode(address) + "&failed=" + std::to_string(failures);
  if (why == SiteFailure::certificate_refused) landing.append("&").append(kCertificateRefused);
  return landing;
}

std::string landing_address_after_engine_end(std::string_view start_page, std::string_view address,
                                             bool repeated) {
  std::string landing = landing_address_for_lost_site(start_page, address, 0);
  if (repeated) landing += "&crashed=1";
  return landing;
}

bool EngineEnds::record(Clock::time_point now) {
  // When full, the oldest end is shifted out, so ends_[0] is the oldest of the last kLoop ends.
  if (count_ == kLoop) {
    for (std::size_t i = 1; i < kLoop; ++i) ends_[i - 1] = ends_[i];
    --count_;
  }
  ends_[count_++] = now;
  // Fewer than kLoop ends never count as repeated; a span of exactly kWithin still does.
  return count_ == kLoop && now - ends_[0] <= kWithin;
}

}  // namespace yf
