// Windows that a remote page opens by script (window.open, a form aimed at a new window): a
// sign-in, payment or share flow runs in them and hands its result back to its opener. One opens
// only from a user's click or key press, one per press, never on the local origin, and only while
// fewer than `kMaxOpenPopups` are open. Each is placed over the window of its opener.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <yf/user_gestures.hpp>

namespace yf {

// Such flows need one window, and sometimes one more opened from it (a bank's confirmation from a
// payment page, a consent page from a sign-in provider); a third leaves room for a flow the user
// starts again before the first has closed. A page that opens more than that, one per press, is
// burying the user in windows rather than asking for a sign-in.
inline constexpr std::size_t kMaxOpenPopups = 3;

// The size of a popup whose page asks for none: a sign-in provider's form fits.
inline constexpr int kDefaultPopupWidth = 520;
inline constexpr int kDefaultPopupHeight = 640;
// The smallest popup, whatever the page asks for: its title bar and a form stay usable.
inline constexpr int kMinPopupWidth = 240;
inline constexpr int kMinPopupHeight = 160;

// A rectangle of the screen in the window system's logical units.
struct ScreenRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const ScreenRect&) const = default;
};

// Where a popup goes: the size the page asked for (`width` or `height` of 0 when it gave none),
// within the work area and no smaller than the minimum, centred over its opener's window and
// moved into the work area where that would leave it.
ScreenRect place_popup(int width, int height, ScreenRect opener, ScreenRect work_area);

// Why a popup for `address` may not open, or nothing when it may. `marked_by_engine` says whether
// the engine reports the request as started by a user's gesture, `ledger` (null: no presses are
// known) gives each press one action, `open` says how many popups are open already. The press's
// turn is taken last, only for a window that opens: a request refused for another reason leaves
// it to the press's next action.
std::optional<std::string> refuse_popup(std::string_view address, bool marked_by_engine,
                                        GestureLedger* ledger, std::size_t open,
                                        std::string_view local_origin);

// The title of a popup's window: the host of its address and the page's title, so that the user
// sees who is asking ("id.example.org — 登录"); the host alone while the page has no title.
std::string popup_title(std::string_view page_title, std::string_view address);

}  // namespace yf
