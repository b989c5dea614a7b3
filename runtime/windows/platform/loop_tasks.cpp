/*
 * Queues functions and runs them first in, first out, one for each message posted to a hidden
 * window. The queue has no lock, so posting belongs on the thread that runs the loop.
 */
#include "platform/loop_tasks.hpp"

#include <utility>

#include "support/message_window.hpp"

namespace yf::windows_layer {
namespace {

constexpr wchar_t kClassName[] = L"yf-loop-tasks";
constexpr UINT kRunTask = WM_APP;

}  // namespace

bool LoopTasks::make_window() {
  window_ = make_message_window(kClassName, procedure, this);
  return static_cast<bool>(window_);
}

bool LoopTasks::post(std::function<void()> work) {
  if (!window_ && !make_window()) return false;
  // The message goes first, so a failed post leaves no task behind. It cannot be handled before
  // the push below, because this same thread dispatches it.
  if (!PostMessageW(window_.get(), kRunTask, 0, 0)) return false;
  tasks_.push_back(std::move(work));
  return true;
}

LRESULT CALLBACK LoopTasks::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* self = reinterpret_cast<LoopTasks*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self && message == kRunTask && !self->tasks_.empty()) {
    // Taken out of the queue before it runs, so the work may post more tasks or destroy the queue.
    auto work = std::move(self->tasks_.front());
    self->tasks_.pop_front();
    work();  // may end this object: nothing of it is touched afterwards
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace yf::windows_layer
