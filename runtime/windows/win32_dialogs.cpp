/*
 * Queues dialogs and runs them one at a time on the thread's message loop. Both public calls wrap
 * their dialog and its callback in a closure and hand it to enqueue, which stores it and posts
 * kShowNext to a message-only window. The window procedure answers that message with show_next,
 * which runs the front closure until the user has answered and posts again if more are waiting.
 */
#include "win32_dialogs.hpp"

#include <utility>

namespace yf::windows_layer {
namespace {

constexpr wchar_t kQueueWindowClass[] = L"yf-dialog-queue";
constexpr UINT kShowNext = WM_APP + 1;

}  // namespace

Win32Dialogs::Win32Dialogs(DialogOwner owner) : owner_(std::move(owner)) {}

void Win32Dialogs::show_message(const MessageBox& box, std::function<void(bool ok)> done) {
  enqueue([box, done = std::move(done)](HWND owner) {
    const bool ok = run_message_box(box, owner);
    if (done) done(ok);
  });
}

void Win32Dialogs::pick_files(
    const FilePicker& picker,
    std::function<void(Result<std::optional<std::vector<std::string>>>)> done) {
  enqueue([picker, done = std::move(done)](HWND owner) {
    auto chosen = run_file_picker(picker, owner);
    if (done) done(std::move(chosen));
  });
}

void Win32Dialogs::enqueue(std::function<void(HWND owner)> dialog) {
  // The window is created on first use, and a failed creation is tried again at the next dialog.
  if (!queue_window_) {
    HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = module;
    window_class.lpszClassName = kQueueWindowClass;
    RegisterClassExW(&window_class);  // fails harmlessly when registered already
    queue_window_.reset(CreateWindowExW(0, kQueueWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                        nullptr, module, this));
  }
  waiting_.push_back(std::move(dialog));
  // Without the queue's window the dialog still runs, only without leaving the caller first.
  if (!queue_window_ || !PostMessageW(queue_window_.get(), kShowNext, 0, 0)) show_next();
}

void Win32Dialogs::show_next() {
  // A modal dialog pumps messages, so a kShowNext posted meanwhile arrives here during dialog();
  // the entry then stays queued until the post at the end.
  if (showing_ || waiting_.empty()) return;
  auto dialog = std::move(waiting_.front());
  waiting_.pop_front();
  showing_ = true;
  dialog(owner_ ? owner_() : nullptr);
  showing_ = false;
  if (!waiting_.empty() && queue_window_) PostMessageW(queue_window_.get(), kShowNext, 0, 0);
}

LRESULT CALLBACK Win32Dialogs::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // CreateWindowExW delivers its last argument here; until it is stored, self is null and messages
  // take the default path.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<Win32Dialogs*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self && message == kShowNext) {
    self->show_next();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace yf::windows_layer
