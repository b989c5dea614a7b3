// The bounds of a message that a page sends to native code, checked in one place before anything
// copies, walks or echoes it. A page is hostile until its message has passed: one message may take
// at most kPageMessageUnits text units and kPageMessageDepth levels of nesting, and the fields that
// the bridge reads have a fixed shape.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <yf/command.hpp>

namespace yf {

// The length of a message in UTF-16 units (what the page's engine counts) and so also in bytes of
// the bridge's own framing, which is ASCII; the page's text is longer in UTF-8 by at most three.
inline constexpr std::size_t kPageMessageUnits = 8 * 1024 * 1024;
inline constexpr std::size_t kPageMessageBytes = 3 * kPageMessageUnits;
// Arrays and objects inside one another.
inline constexpr int kPageMessageDepth = 64;
// A call's id is an integer of at most 2^53 in size or a string of at most this many bytes.
inline constexpr std::size_t kCallIdLength = 64;
inline constexpr std::size_t kCommandNameLength = 128;

// A page's call: { "id": ..., "command": "<group>|<name>", "args": ... }.
struct PageCall {
  Json id;  // null, an integer or a short string
  std::string command;
  Json args;  // null when the page gave none
};

// Reads a call's JSON text within the bounds. Nesting past the bound is never built: the parser
// drops it as it reads, and the call is refused. `id` receives the call's id whenever it can be
// read within the bounds (null otherwise), so that a refusal reaches the call that asked.
Result<PageCall> read_page_call(std::string_view text, Json& id);

// Whether `id` has the shape of a call's id.
bool is_call_id(const Json& id);

}  // namespace yf
