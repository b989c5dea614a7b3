// Answers to the engine's requests under the local origin's filter. Every such request is
// answered, with the page store's answer or an error status of our own: one left unanswered would
// go on to the network, where the local origin's host name resolves to the loopback address, and
// whatever listens there would be served as a local page.
#pragma once

#include <string_view>

#include <yf/local_scheme.hpp>
#include <yf/result.hpp>

#include "engine_abi.gen.hpp"

namespace yf::windows_layer {

// Answers `args` from `scheme` when its address is on `origin`; a request off the origin (the
// filter's glob is wider than the origin) gets 404, and one that cannot be served (its address
// unreadable, its answer not buildable) gets 500 with no body. An error only when not even that
// could be set: the request is then unanswered and the message says why.
Result<void> answer_local_request(engine_abi::ICoreWebView2Environment& environment,
                                  engine_abi::ICoreWebView2WebResourceRequestedEventArgs& args,
                                  const LocalScheme* scheme, std::string_view origin);

}  // namespace yf::windows_layer
