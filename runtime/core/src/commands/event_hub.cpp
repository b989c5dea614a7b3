#include "event_hub.hpp"

#include <algorithm>
#include <set>
#include <utility>

namespace yf::commands {

Result<void> check_event_name(std::string_view name) {
  const bool valid = !name.empty() && std::ranges::all_of(name, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == ':' || c == '_';
  });
  if (valid) return success();
  return Error{"invalid event name '" + std::string(name) +
               "': use letters, digits, '-', '/', ':' and '_'"};
}

std::uint32_t EventHub::listen(std::string event, const PageRef& page) {
  // The listeners of a document live until it unlistens or goes: a window shows several
  // documents at once (frames, a second view), and each keeps its own.
  const std::uint32_t id = next_id_++;
  listeners_.push_back({id, std::move(event), page});
  return id;
}

Result<void> EventHub::unlisten(std::string_view event, std::uint32_t id, const PageRef& page) {
  // Another document's listener is answered like a missing one: its numbers tell nothing.
  const auto removed = std::erase_if(listeners_, [&](const Listener& listener) {
    return listener.id == id && listener.event == event && listener.page.document == page.document;
  });
  if (removed == 0)
    return Error{"no listener " + std::to_string(id) + " of event '" + std::string(event) + "'"};
  return success();
}

void EventHub::forget(DocumentId document) {
  std::erase_if(listeners_, [document](const Listener& listener) {
    return listener.page.document == document;
  });
}

void EventHub::emit(PageEvents* sink, std::string_view event, const Json& payload,
                    std::optional<std::string_view> target) const {
  if (!sink) return;
  std::set<DocumentId> reached;
  for (const Listener& listener : listeners_) {
    if (listener.event != event) continue;
    if (target && listener.page.window_label != *target) continue;
    if (!reached.insert(listener.page.document).second) continue;
    sink->deliver(listener.page.document, event, payload);
  }
}

}  // namespace yf::commands
