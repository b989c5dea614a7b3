#include "desktop/dialogs.hpp"

#include <utility>

#include "desktop/file_picker.hpp"
#include "desktop/task_dialog_box.hpp"

namespace yf::windows_layer {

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
  waiting_.push_back(std::move(dialog));
  // Without the loop's tasks the dialog still runs, only without leaving the caller first.
  if (!show_next_later()) show_next();
}

bool Win32Dialogs::show_next_later() {
  return loop_.post([this] { show_next(); });
}

void Win32Dialogs::show_next() {
  if (showing_ || waiting_.empty()) return;
  auto dialog = std::move(waiting_.front());
  waiting_.pop_front();
  showing_ = true;
  dialog(owner_ ? owner_() : nullptr);
  showing_ = false;
  if (!waiting_.empty()) show_next_later();
}

}  // namespace yf::windows_layer
