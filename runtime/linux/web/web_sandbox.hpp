// Whether the engine's web-process sandbox can start on this system.
#pragma once

#include <yf/result.hpp>

namespace yf::linux_layer {

// The engine confines each web process with bubblewrap (namespaces of its own, seccomp, no home
// folder) and its bus with xdg-dbus-proxy. When either is missing, or the system lets no new
// namespaces be made (a container without the right, user namespaces turned off), the engine
// aborts the whole program at its first web process. This finds out before: an error names the
// cause. Set by the user, the engine's own WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS turns the
// sandbox off; that is said on standard error and not checked.
Result<void> check_web_process_sandbox();

}  // namespace yf::linux_layer
