// The window's connection attempt to the site at launch, before any engine view is made: the
// site's host name resolved and a TCP connection to its port tried, on a thread of its own (the
// system's resolver blocks), within a time limit. The answer comes on a turn of the loop.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <string_view>

#include "support/unique_handle.hpp"

namespace yf::windows_layer {

class SiteReach {
 public:
  // No answer after this counts as the site not reached.
  static constexpr std::chrono::seconds kTimeLimit{10};

  // Starts the attempt; `done(reached)` runs once on the loop, unless this object has gone
  // first. An origin that names no endpoint, or an attempt that cannot start, answers false on
  // the loop too.
  SiteReach(std::string_view origin, std::function<void(bool reached)> done);
  ~SiteReach() = default;
  SiteReach(const SiteReach&) = delete;
  SiteReach& operator=(const SiteReach&) = delete;

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  UniqueWindow window_;  // receives the answer; gone with this object
  std::function<void(bool)> done_;
};

}  // namespace yf::windows_layer
