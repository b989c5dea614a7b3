// What a web view does with requests for new windows and permissions, on every page: a user's
// primary click that would open an http, https, mailto or tel link in a new window opens it with
// the system's default handler, once per click or key press; nothing else opens (no new web view,
// no window opened by script without a click); permission requests (notifications included) are
// refused. A navigation that a gesture started gets that gesture's one download.
#pragma once

#include <webkit2/webkit2.h>

#include <yf/facility_services.hpp>

namespace yf::linux_layer {

// `opener` may be null (nothing opens) and must outlive the web view.
void install_new_window_policy(WebKitWebView* view, OpenerService* opener);

// Whether a new-window request is a link click that the default handler should get.
bool opens_with_system(WebKitNavigationAction* action);

}  // namespace yf::linux_layer
