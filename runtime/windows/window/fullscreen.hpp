// A window that a page element fills: the whole monitor without a frame, and back to the place,
// size, state and frame it had.
#pragma once

#include <windows.h>

#include <optional>
#include <utility>

namespace yf::windows_layer {

class FullscreenPlacement {
 public:
  void enter(HWND window);
  void leave(HWND window);
  bool active() const { return saved_.has_value(); }

 private:
  struct Saved {
    LONG_PTR style = 0;
    WINDOWPLACEMENT placement{};
  };
  std::optional<Saved> saved_;
};

}  // namespace yf::windows_layer
