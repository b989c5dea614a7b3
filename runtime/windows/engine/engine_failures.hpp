// What the engine's failure reports mean for the window: which failed loads say that a site
// could not be reached, and which ended processes take the shown page with them.
#pragma once

#include <yf/site_return.hpp>

#include "engine_abi.gen.hpp"

namespace yf::windows_layer {

// True for network reasons: the server unreachable or not answering in time, the name not
// resolved, the connection refused, reset or dropped, no valid answer, certificate failures.
// False for loads the engine or the user broke off (cancelled, aborted), for answers that ask for
// credentials, and for unknown or unexpected reasons: those are no sign that the site is gone.
bool is_network_failure(engine_abi::COREWEBVIEW2_WEB_ERROR_STATUS status);

// Of those, the failures on the site's certificate, which the engine refused (and the window never
// accepts): the landing page is told, since its own probes see only a failed request. A client
// certificate's errors are none of these: the site's certificate was not in question.
SiteFailure site_failure_of(engine_abi::COREWEBVIEW2_WEB_ERROR_STATUS status);

enum class EngineEnd {
  none,       // a process the page does not depend on (frames only, helpers): the page stays
  page,       // the main frame's renderer ended: the web view lives on
  hung_page,  // the main frame's renderer hangs: the web view is replaced
  engine,     // the browser process ended: the web view is dead
};

EngineEnd engine_end_of(engine_abi::COREWEBVIEW2_PROCESS_FAILED_KIND kind);

}  // namespace yf::windows_layer
