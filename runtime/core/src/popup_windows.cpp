#include <yf/popup_windows.hpp>

#include <algorithm>

#include <yf/bounded_text.hpp>
#include <yf/url.hpp>

namespace yf {
namespace {

// Addresses in messages are cut: a data: address can be megabytes long.
constexpr std::size_t kQuotedAddress = 200;

// `wanted` within [minimum, available]; a work area smaller than the minimum wins.
int fit(int wanted, int fallback, int minimum, int available) {
  const int size = wanted > 0 ? wanted : fallback;
  return std::max(std::min(size, available), std::min(minimum, available));
}

// `start` moved so that [start, start + size) lies within [area, area + extent) where it can.
int inside(int start, int size, int area, int extent) {
  return std::max(area, std::min(start, area + extent - size));
}

// The host (and port) of an address, or its origin text when it has none.
std::string host_of(std::string_view address) {
  std::string origin = origin_of(address);
  const auto authority = origin.find("://");
  return authority == std::string::npos ? origin : origin.substr(authority + 3);
}

}  // namespace

ScreenRect place_popup(int width, int height, ScreenRect opener, ScreenRect work_area) {
  ScreenRect placed;
  placed.width = fit(width, kDefaultPopupWidth, kMinPopupWidth, work_area.width);
  placed.height = fit(height, kDefaultPopupHeight, kMinPopupHeight, work_area.height);
  placed.x = inside(opener.x + (opener.width - placed.width) / 2, placed.width, work_area.x,
                    work_area.width);
  placed.y = inside(opener.y + (opener.height - placed.height) / 2, placed.height, work_area.y,
                    work_area.height);
  return placed;
}

std::optional<std::string> refuse_popup(std::string_view address, bool marked_by_engine,
                                        GestureLedger* ledger, std::size_t open,
                                        std::string_view local_origin) {
  const std::string quoted(address.substr(0, kQuotedAddress));
  const std::string no_gesture =
      "refused to open a window on " + quoted +
      ": a page opens a window only from a user's click or key press, one per press";
  if (!local_origin.empty() && origin_of(address) == origin_of(local_origin))
    return "refused to open a window on " + quoted + ": the client's own pages open in no popup";
  if (!marked_by_engine || !ledger) return no_gesture;
  if (open >= kMaxOpenPopups)
    return "refused to open a window on " + quoted + ": " + std::to_string(kMaxOpenPopups) +
           " popup windows are open already";
  if (!ledger->take()) return no_gesture;
  return std::nullopt;
}

std::string popup_title(std::string_view page_title, std::string_view address) {
  // The host comes first and the page's text is bounded: a long title cannot push the host out of
  // the title bar, nor a title of many lines hide it.
  std::string title = host_of(address);
  const std::string text = bounded_text(page_title, kLabelTextBounds);
  if (text.empty()) return title;
  if (title.empty()) return text;
  return title + " — " + text;
}

}  // namespace yf
