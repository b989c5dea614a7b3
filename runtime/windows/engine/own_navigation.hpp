// Which top-level navigation is the adapter's own. Only that one may take the window to the local
// origin: the engine gives a page's navigation no initiator, so a frame of another origin under a
// local page could not be told from the page itself. The adapter's `Navigate` is known by its
// target until the engine names its navigation id; from then on by the id alone (its redirects
// keep it). A navigation that replaces it, or one that commits before it started, leaves nothing
// allowed. Portable: it knows no engine type.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace yf::windows_layer {

class OwnNavigation {
 public:
  // The adapter has asked the engine to navigate to `uri`; any earlier request is void.
  void requested(std::string uri);
  // The engine refused the request.
  void refused();
  // A top-level navigation `id` to `uri` starts (again, on a redirect): whether it is the
  // adapter's own. The first start with the requested target claims the request.
  bool is_own(std::uint64_t id, std::string_view uri);
  // The navigation `id` goes ahead: one that is not the adapter's own replaces it.
  void went_ahead(std::uint64_t id);
  // The navigation `id` has committed its document.
  void committed(std::uint64_t id);
  // The navigation `id` has completed, loaded or not.
  void completed(std::uint64_t id);

 private:
  std::optional<std::string> requested_;  // not yet started
  std::optional<std::uint64_t> own_;      // started, not yet completed
};

}  // namespace yf::windows_layer
