// Which failed loads mean that a site could not be reached.
#pragma once

#include <glib.h>

namespace yf::linux_layer {

// True for network reasons: no route, DNS failure, connection refused or reset, time-out, TLS
// failure. False for cancelled loads (by the user, the page or a newer navigation), policy
// decisions, unknown schemes and local files: those are no sign that the site is gone. HTTP
// error statuses never fail a load at all.
bool is_network_failure(const GError* error);

}  // namespace yf::linux_layer
