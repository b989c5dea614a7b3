// The dialog facility's service on Windows: message boxes as task dialogs and the common item
// dialogs for opening and saving files.
//
// Each dialog is modal to its owner, the main window. A modal dialog disables its owner until it
// ends, so two at once would let the one that ends first enable the owner under the other: the
// dialogs are shown one after the other, each when the one before has been answered. They start
// from the event loop's own turn, never inside the caller (a web view's callback must not run a
// modal loop).
#pragma once

#include <windows.h>

#include <deque>
#include <functional>

#include <yf/facility_services.hpp>

#include "platform/loop_tasks.hpp"

namespace yf::windows_layer {

// The window that dialogs belong to; null when none is shown.
using DialogOwner = std::function<HWND()>;

class Win32Dialogs final : public DialogService {
 public:
  explicit Win32Dialogs(DialogOwner owner);
  Win32Dialogs(const Win32Dialogs&) = delete;
  Win32Dialogs& operator=(const Win32Dialogs&) = delete;

  void show_message(const MessageBox& box, std::function<void(bool ok)> done) override;
  void pick_files(
      const FilePicker& picker,
      std::function<void(Result<std::optional<std::vector<std::string>>>)> done) override;

 private:
  void enqueue(std::function<void(HWND owner)> dialog);
  bool show_next_later();
  void show_next();

  DialogOwner owner_;
  std::deque<std::function<void(HWND owner)>> waiting_;
  bool showing_ = false;
  LoopTasks loop_;  // starts the next dialog on the loop's turn; last, so it goes first
};

}  // namespace yf::windows_layer
