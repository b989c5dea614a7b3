// Page listeners of named events, and delivery of emitted events to the documents that listen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <yf/command.hpp>
#include <yf/result.hpp>

#include "page_ref.hpp"

namespace yf::commands {

// Event names are non-empty and made of letters, digits, '-', '/', ':' and '_'.
Result<void> check_event_name(std::string_view name);

class EventHub {
 public:
  // Registers a listener of `event` for the calling document; answers its id.
  std::uint32_t listen(std::string event, const PageRef& page);
  // Removes the listener `id` of `event` that `page` registered; an error when it has none.
  Result<void> unlisten(std::string_view event, std::uint32_t id, const PageRef& page);
  // Delivers to every document with a listener of `event`, once per document; with `target`
  // only to the documents of that window.
  void emit(PageEvents* sink, std::string_view event, const Json& payload,
            std::optional<std::string_view> target = std::nullopt) const;
  // Removes the listeners of a document that has gone.
  void forget(DocumentId document);
  std::size_t size() const { return listeners_.size(); }

 private:
  struct Listener {
    std::uint32_t id;
    std::string event;
    PageRef page;
  };
  std::vector<Listener> listeners_;
  std::uint32_t next_id_ = 1;
};

}  // namespace yf::commands
