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
  // Page loads of a window are numbered upwards and a window shows one document at a time, so
  // listeners of its earlier documents can never be reached again.
  std::erase_if(listeners_, [&page](const Listener& listener) {
    return listener.page.window_label == page.window_label &&
           listener.page.page_load < page.page_load;
  });
  const std::uint32_t id = next_id_++;
  listeners_.push_back({id, std::move(event), page});
  return id;
}

Result<void> EventHub::unlisten(std::string_view event, std::uint32_t id) {
  const auto removed = std::erase_if(listeners_, [&](const Listener& listener) {
    return listener.id == id && listener.event == event;
  });
  if (removed == 0)
    return Error{"no listener " + std::to_string(id) + " of event '" + std::string(event) + "'"};
  return success();
}

void EventHub::forget(const PageRef& page) {
  std::erase_if(listeners_, [&page](const Listener& listener) { return listener.page == page; });
}

void EventHub::emit(PageEvents* sink, std::string_view event, const Json& payload,
                    std::optional<std::string_view> target) const {
  if (!sink) return;
  std::set<std::pair<std::string, std::uint64_t>> reached;
  for (const Listener& listener : listeners_) {
    if (listener.event != event) continue;
    if (target && listener.page.window_label != *target) continue;
    if (!reached.emplace(listener.page.window_label, listener.page.page_load).second) continue;
    sink->deliver(listener.page.window_label, listener.page.page_load, event, payload);
  }
}

}  // namespace yf::commands
