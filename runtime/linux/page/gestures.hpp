// The user's gestures on a web view: each real click or key press that reaches the view (Esc and
// a modifier alone ask for nothing and do not count) lets one action go ahead: a download or an
// external open that the engine marks as started by a gesture, or a page's print request. A press
// belongs to its page: another committed page does not inherit it.
#pragma once

#include <webkit2/webkit2.h>

#include <yf/user_gestures.hpp>

#include "web/view.hpp"

namespace yf::linux_layer {

// Feeds the view's ledger with the presses it receives and the pages it commits.
void watch_user_gestures(View& view);

// The view's ledger; null for a widget without a view object.
GestureLedger* gesture_ledger(WebKitWebView* view);

// Lets the gesture that just reached the view start one download of `uri` (the link or image of
// a context menu, say), as if the page had started it from that gesture; false when the gesture
// was used already or the widget has no view object.
bool download_for_gesture(WebKitWebView* view, const char* uri);

}  // namespace yf::linux_layer
