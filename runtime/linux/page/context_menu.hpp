// The context menu of a web view: the engine's entries for text, links, images and media stay,
// except those that would open a second window of the client. "Open link in new window" becomes
// an entry that opens the link with the system's default handler (http, https, mailto and tel,
// as a click on such a link that asks for a new window); the inspector's entry shows only in
// builds that let pages open the inspector. The download entries of links, images and media start
// their download from the right-click's gesture, under the window's download rules.
#pragma once

#include <webkit2/webkit2.h>

#include <yf/facility_services.hpp>

namespace yf::linux_layer {

// `opener` may be null (no link opens outside) and must outlive the web view.
void install_page_context_menu(WebKitWebView* view, OpenerService* opener);

}  // namespace yf::linux_layer
