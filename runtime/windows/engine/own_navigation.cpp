#include "engine/own_navigation.hpp"

#include <utility>

namespace yf::windows_layer {

void OwnNavigation::requested(std::string uri) {
  requested_ = std::move(uri);
  own_.reset();
}

void OwnNavigation::refused() {
  requested_.reset();
}

bool OwnNavigation::is_own(std::uint64_t id, std::string_view uri) {
  if (own_ == id) return true;
  if (!requested_ || *requested_ != uri) return false;
  requested_.reset();
  own_ = id;
  return true;
}

void OwnNavigation::went_ahead(std::uint64_t id) {
  if (own_ != id) own_.reset();
}

void OwnNavigation::committed(std::uint64_t id) {
  // Another document commits: a request not started by now was given up by the engine.
  if (own_ != id) requested_.reset();
}

void OwnNavigation::completed(std::uint64_t id) {
  if (own_ == id) own_.reset();
}

}  // namespace yf::windows_layer
