// The WebKitGTK web view of a window: its profile, and the local scheme served from the page store.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include <yf/config.hpp>
#include <yf/platform.hpp>

#include "gobject_ptr.hpp"

namespace yf::linux_layer {

// Scheme under which the page store is served; the local origin is "yfapp://localhost".
inline constexpr char kLocalScheme[] = "yfapp";

// Creates a web view for the window definition, with its own web context on the profile. The web
// view is a floating GTK widget, ready to be added to its window.
GtkWidget* create_web_view(const WindowDefinition& definition, const WebViewSetup& setup);

}  // namespace yf::linux_layer
