/*
 * Shows a foreign page's origin and a button leading back in a strip along the top of the parent's
 * client area. Both controls start hidden and without size. After a page commit, committed()
 * updates the text and tells whether the strip's presence changed; place() then shows or hides the
 * controls and returns the area left for the page. Clicks reach the parent as WM_COMMAND, so its
 * procedure has to hand them to command().
 */
#include "window/origin_bar.hpp"

#include <algorithm>
#include <utility>

#include "support/wide_text.hpp"
#include "window/display_scale.hpp"

namespace yf::windows_layer {
namespace {

// Logical pixels of the bar: slim, with room for one line and a button.
constexpr int kHeight = 30;
constexpr int kPadding = 8;
constexpr int kButtonWidth = 96;
constexpr int kButtonHeight = 24;

HWND child(HWND parent, const wchar_t* window_class, DWORD style) {
  return CreateWindowExW(0, window_class, L"", WS_CHILD | style, 0, 0, 0, 0, parent, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

// The system's message font, at `dpi` rather than at the system's density.
HFONT message_font(UINT dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) return nullptr;
  // The sign of the height survives the scaling: -12 at a system density of 96 becomes -18 at 144.
  metrics.lfMessageFont.lfHeight =
      MulDiv(metrics.lfMessageFont.lfHeight, static_cast<int>(dpi), static_cast<int>(system_dpi()));
  return CreateFontIndirectW(&metrics.lfMessageFont);
}

}  // namespace

Result<std::unique_ptr<OriginBar>> OriginBar::create(
    HWND parent, std::string site_origin, std::string local_origin,
    std::function<void(const std::string&)> go_back) {
  std::unique_ptr<OriginBar> bar(  // NOLINT: the constructor is private
      new OriginBar(std::move(site_origin), std::move(local_origin), std::move(go_back)));
  bar->parent_ = parent;
  bar->text_ = child(parent, L"STATIC", SS_LEFTNOWORDWRAP | SS_CENTERIMAGE | SS_NOPREFIX);
  bar->button_ = child(parent, L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON);
  if (!bar->text_ || !bar->button_)
    return Error{"cannot create the origin bar: " + system_message(GetLastError())};
  SetWindowTextW(bar->button_, widen(kBackToCommunity).c_str());
  return bar;
}

// Handle values can be reused after a window is gone, so the parent is compared too before
// anything is destroyed.
OriginBar::~OriginBar() {
  // Gone already where the parent went first.
  for (HWND window : {text_, button_})
    if (window && IsWindow(window) && GetParent(window) == parent_) DestroyWindow(window);
}

bool OriginBar::committed(std::string_view address, bool secure) {
  const auto foreign = scope_.committed(address, secure);
  if (foreign) {
    const std::string text =
        std::string(secure ? kSecureConnection : kInsecureConnection) + "  " + foreign->origin;
    SetWindowTextW(text_, widen(text).c_str());
  }
  // Going from one foreign origin to another changes the text alone and returns false, as the
  // layout stays the same.
  const bool changed = foreign.has_value() != shown_;
  shown_ = foreign.has_value();
  return changed;
}

RECT OriginBar::place(const RECT& client, UINT dpi, bool fullscreen) {
  const bool visible = shown_ && !fullscreen;
  for (HWND window : {text_, button_}) ShowWindow(window, visible ? SW_SHOWNA : SW_HIDE);
  if (!visible) return client;
  // The font is remade only when the density differs from the last one used. If none can be made,
  // the null handle makes the controls draw with the system font.
  if (font_dpi_ != dpi) {
    font_.reset(message_font(dpi));
    font_dpi_ = dpi;
    for (HWND window : {text_, button_})
      SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), TRUE);
  }
  const LONG height = physical_length(kHeight, dpi), padding = physical_length(kPadding, dpi);
  const LONG button_width = physical_length(kButtonWidth, dpi);
  const LONG button_height = physical_length(kButtonHeight, dpi);
  // At 96 dpi and a client 1000 wide, the button starts at 896 and the text runs from 8 to 888,
  // leaving a padding between them.
  const LONG button_left = client.right - padding - button_width;
  MoveWindow(text_, client.left + padding, client.top,
             button_left - padding - client.left - padding, height, TRUE);
  MoveWindow(button_, button_left, client.top + (height - button_height) / 2, button_width,
             button_height, TRUE);
  RECT page = client;
  // In a client shorter than the bar the page gets height zero, not a negative one.
  page.top = std::min(client.bottom, client.top + height);
  return page;
}

bool OriginBar::command(WPARAM wparam, LPARAM lparam) {
  // Menu commands carry a zero lparam, so they never match the button and are left to the caller.
  if (!button_ || reinterpret_cast<HWND>(lparam) != button_ || HIWORD(wparam) != BN_CLICKED)
    return false;
  if (go_back_) go_back_(scope_.return_address());
  return true;
}

}  // namespace yf::windows_layer
