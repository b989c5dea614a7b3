/*
 * Runs one stored function when a window timer fires. `start` replaces the timer and the work
 * together, and the window is made once and kept for later waits.
 */
#include "platform/loop_timer.hpp"

#include <utility>

#include "support/message_window.hpp"

namespace yf::windows_layer {
namespace {

constexpr wchar_t kClassName[] = L"yf-loop-timer";
constexpr UINT_PTR kTimer = 1;

}  // namespace

bool LoopTimer::start(std::chrono::milliseconds wait, std::function<void()> work) {
  // The earlier wait ends even if the new one then fails to start.
  stop();
  if (!window_) window_ = make_message_window(kClassName, procedure, this);
  if (!window_) return false;
  // A negative wait, such as -5 ms, becomes 0 instead of wrapping to a huge unsigned value.
  const auto milliseconds = static_cast<UINT>(wait.count() > 0 ? wait.count() : 0);
  if (!SetTimer(window_.get(), kTimer, milliseconds, nullptr)) return false;
  work_ = std::move(work);
  return true;
}

void LoopTimer::stop() {
  if (window_) KillTimer(window_.get(), kTimer);
  // KillTimer does not take back a WM_TIMER already in the queue, so the work is emptied as well.
  work_ = nullptr;
}

LRESULT CALLBACK LoopTimer::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* self = reinterpret_cast<LoopTimer*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self && message == WM_TIMER && wparam == kTimer) {
    // A window timer repeats until it is killed. Both the timer and `work_` are cleared before the
    // work runs, so the work may call `start` again.
    KillTimer(window, kTimer);
    auto work = std::exchange(self->work_, nullptr);
    if (work) work();  // may end this object: nothing of it is touched afterwards
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace yf::windows_layer
