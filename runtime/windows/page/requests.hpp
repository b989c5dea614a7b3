// What the adapter answers when a page asks the engine for a new window or a permission.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include <yf/user_gestures.hpp>

#include "engine_abi.gen.hpp"

namespace yf::windows_layer {

// Whether a new-window request asks for a popup window (a page's script with window features: a
// size, a position, or the browser's bars turned off) rather than for a new browser window or tab
// (a `_blank` link, a form aimed at a new window, a plain window.open). The engine tells the two
// apart by the features alone, as it does for its own windows; its request carries no
// navigation type.
bool asks_for_popup(engine_abi::ICoreWebView2NewWindowRequestedEventArgs* args);

// The size in logical pixels that the request's features ask for; 0 for what they leave out.
SIZE asked_popup_size(engine_abi::ICoreWebView2NewWindowRequestedEventArgs* args);

// A request that is no popup opens no window: it is handled without one. The address of a web, mail
// or telephone link is returned, for the system's default handler, when the engine marks the
// request as the user's and a press's turn is left in `gestures` (one open per press); the address
// of a refused one goes to standard error; everything else is dropped.
std::optional<std::string> answer_new_window(
    engine_abi::ICoreWebView2NewWindowRequestedEventArgs* args, GestureLedger& gestures);

// Hands `url` to the system's default handler; a failure goes to standard error. It may start a
// program and wait for it, so it runs on a turn of the loop of its own, never inside the engine's
// handler.
void open_with_system(const std::string& url);

// Notifications of local pages go through the notification facility's script; no page is granted
// the engine's own. Other permissions keep the engine's own handling.
void answer_permission(engine_abi::ICoreWebView2PermissionRequestedEventArgs* args);

}  // namespace yf::windows_layer
