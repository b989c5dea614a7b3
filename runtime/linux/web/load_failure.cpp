/*
 * Sorts a load error by its domain before its code, since each GError domain numbers its codes
 * separately; a null error or an unlisted domain gives false.
 */
#include "web/load_failure.hpp"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

namespace yf::linux_layer {

bool is_network_failure(const GError* error) {
  if (!error) return false;
  if (error->domain == G_IO_ERROR) return error->code != G_IO_ERROR_CANCELLED;
  if (error->domain == G_RESOLVER_ERROR || error->domain == G_TLS_ERROR) return true;
  if (error->domain == WEBKIT_NETWORK_ERROR)
    return error->code == WEBKIT_NETWORK_ERROR_FAILED ||
           error->code == WEBKIT_NETWORK_ERROR_TRANSPORT;
  return false;
}

}  // namespace yf::linux_layer
