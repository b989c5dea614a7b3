// Work for a later turn of the thread's message loop, never inside the caller: an engine's event
// handler must not close the web view that is raising it.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>

#include "support/unique_handle.hpp"

namespace yf::windows_layer {

class LoopTasks {
 public:
  LoopTasks() = default;
  LoopTasks(const LoopTasks&) = delete;
  LoopTasks& operator=(const LoopTasks&) = delete;

  // Runs `work` on a later turn; false when the loop cannot be reached (no window for the tasks,
  // or a full message queue), and then `work` is not run at all.
  bool post(std::function<void()> work);

 private:
  bool make_window();  // the message-only window, made at the first post
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  UniqueWindow window_;
  std::deque<std::function<void()>> tasks_;
};

}  // namespace yf::windows_layer
