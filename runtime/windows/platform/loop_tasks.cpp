#include "platform/loop_tasks.hpp"

#include <utility>

namespace yf::windows_layer {
namespace {

constexpr wchar_t kClassName[] = L"yf-loop-tasks";
constexpr UINT kRunTask = WM_APP;

}  // namespace

bool LoopTasks::make_window() {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = kClassName;
  RegisterClassExW(&window_class);  // fails harmlessly when registered already
  window_.reset(CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                window_class.hInstance, nullptr));
  if (!window_) return false;
  SetWindowLongPtrW(window_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  return true;
}

bool LoopTasks::post(std::function<void()> work) {
  if (!window_ && !make_window()) return false;
  if (!PostMessageW(window_.get(), kRunTask, 0, 0)) return false;
  tasks_.push_back(std::move(work));
  return true;
}

LRESULT CALLBACK LoopTasks::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* self = reinterpret_cast<LoopTasks*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self && message == kRunTask && !self->tasks_.empty()) {
    auto work = std::move(self->tasks_.front());
    self->tasks_.pop_front();
    work();  // may end this object: nothing of it is touched afterwards
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace yf::windows_layer
