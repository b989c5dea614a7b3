// What the adapter answers when a page asks the engine for a new window or a permission.
#pragma once

#include "engine_abi.gen.hpp"

namespace yf::windows_layer {

// No page opens a window: a user's click on a web, mail or telephone link goes to the system's
// default handler, everything else is dropped.
void answer_new_window(engine_abi::ICoreWebView2NewWindowRequestedEventArgs* args);

// Notifications of local pages go through the notification facility's script; no page is granted
// the engine's own. Other permissions keep the engine's own handling.
void answer_permission(engine_abi::ICoreWebView2PermissionRequestedEventArgs* args);

}  // namespace yf::windows_layer
