// The WebKitGTK web view of a window: its profile, and the local scheme served from the page store.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include <yf/config.hpp>
#include <yf/platform.hpp>

#include "gobject_ptr.hpp"
#include "page_bridge.hpp"

namespace yf::linux_layer {

// Scheme under which the page store is served; the local origin is "yfapp://localhost".
inline constexpr char kLocalScheme[] = "yfapp";

// What the platform lends every web view; it outlives them.
struct WebViewServices {
  PageBridges& bridges;
  OpenerService* opener = nullptr;
};

// Creates a web view for the window definition, with its own web context on the profile and the
// page bridge labelled with the window's label. The web view is a floating GTK widget, ready to
// be added to its window.
GtkWidget* create_web_view(const WindowDefinition& definition, const WebViewSetup& setup,
                           WebViewServices& services);

}  // namespace yf::linux_layer
