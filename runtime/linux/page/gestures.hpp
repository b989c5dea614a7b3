// The user's gestures on a web view: each real click or key press that reaches the view lets one
// action that the engine marks as started by a gesture go ahead (a download, an external open).
#pragma once

#include <webkit2/webkit2.h>

#include <yf/user_gestures.hpp>

namespace yf::linux_layer {

// Gives the view a ledger of its own, fed by the presses it receives; it goes with the view.
void watch_user_gestures(WebKitWebView* view);

// The view's ledger; null for a view that is not watched.
GestureLedger* gesture_ledger(WebKitWebView* view);

// Lets the gesture that just reached the view start one download of `uri` (the link or image of
// a context menu, say), as if the page had started it from that gesture; false when the gesture
// was used already or the view is not watched.
bool download_for_gesture(WebKitWebView* view, const char* uri);

}  // namespace yf::linux_layer
