// The bounds of a message that a page sends to native code, checked in one place before anything
// copies, walks or echoes it. A page is hostile until its message has passed: one message may take
// at most kPageMessageUnits text units and kPageMessageDepth levels of nesting, and the fields that
// the bridge reads have a fixed shape. Both platform layers read every call through here, so a
// page gets the same refusal texts everywhere.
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
// A call's id is an integer of at most 2^53 in size or a string of at most this many bytes; a
// document's token is a string of at most this many bytes too.
inline constexpr std::size_t kCallIdLength = 64;
inline constexpr std::size_t kCommandNameLength = 128;

// A page's call: { "id": ..., "document": "<token>", "command": "<group>|<name>", "args": ... }.
// The document's token is the asking document's own mark, where the channel carries one in the
// call (it names the document that an answer must reach).
struct PageCall {
  Json id;               // null, an integer or a short string
  std::string document;  // empty when the call gave none
  std::string command;
  Json args;  // null when the page gave none
};

// Where a refusal goes: the call's id and document token, each as far as it could be read within
// the bounds (null otherwise), so that a refused call still gets its answer.
struct CallAddress {
  Json id;
  Json document;
};

enum class DocumentToken { optional, required };

// Reads a call's JSON text within the bounds. Nesting past the bound is never built: the parser
// drops it as it reads, and the call is refused. `address` receives what the refusal answers to.
Result<PageCall> read_page_call(std::string_view text, CallAddress& address,
                                DocumentToken token = DocumentToken::optional);

// The refusal of a call text longer than the bounds, for a channel that measures it before it has
// the text (it is then never copied to be refused).
Error oversized_page_call();

// Whether `id` has the shape of a call's id.
bool is_call_id(const Json& id);

}  // namespace yf
