// One wait on the thread's message loop: its work runs once, after the time given, on a turn of
// the loop; a new wait replaces the one that runs, and the wait ends with its owner.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>

#include "support/unique_handle.hpp"

namespace yf::windows_layer {

class LoopTimer {
 public:
  LoopTimer() = default;
  ~LoopTimer() { stop(); }
  LoopTimer(const LoopTimer&) = delete;
  LoopTimer& operator=(const LoopTimer&) = delete;

  // Runs `work` once after `wait`; false when the loop cannot be reached (and then never).
  bool start(std::chrono::milliseconds wait, std::function<void()> work);
  void stop();

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  UniqueWindow window_;
  std::function<void()> work_;
};

}  // namespace yf::windows_layer
