#include "desktop/task_dialog_box.hpp"

#include <windows.h>

#include <commctrl.h>

#include <array>
#include <string>

#include "support/wide_text.hpp"

namespace yf::windows_layer {
namespace {

constexpr char kOk[] = "确定";
constexpr char kCancel[] = "取消";

PCWSTR icon_of(MessageBox::Kind kind) {
  switch (kind) {
    case MessageBox::Kind::warning:
      return TD_WARNING_ICON;
    case MessageBox::Kind::error:
      return TD_ERROR_ICON;
    case MessageBox::Kind::info:
      break;
  }
  return TD_INFORMATION_ICON;
}

std::wstring window_title(HWND window) {
  if (!window) return {};
  std::wstring title(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  title.resize(static_cast<std::size_t>(
      GetWindowTextW(window, title.data(), static_cast<int>(title.size()))));
  return title;
}

}  // namespace

bool run_message_box(const MessageBox& box, HWND owner) {
  const std::wstring title = box.title.empty() ? window_title(owner) : widen(box.title);
  const std::wstring message = widen(box.message);
  const std::wstring ok = widen(box.ok_label.empty() ? kOk : box.ok_label);
  const std::wstring cancel = widen(box.cancel_label.empty() ? kCancel : box.cancel_label);
  // Cancel first, as the other platforms order them; OK is the default.
  const std::array<TASKDIALOG_BUTTON, 2> with_cancel{
      {{IDCANCEL, cancel.c_str()}, {IDOK, ok.c_str()}}};
  const std::array<TASKDIALOG_BUTTON, 1> ok_only{{{IDOK, ok.c_str()}}};

  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof(config);
  config.hwndParent = owner;
  // Closing the box (its close button, Escape) answers as Cancel does.
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
  config.pszWindowTitle = title.c_str();
  config.pszMainIcon = icon_of(box.kind);
  config.pszContent = message.c_str();
  config.pButtons = box.with_cancel ? with_cancel.data() : ok_only.data();
  config.cButtons = box.with_cancel ? with_cancel.size() : ok_only.size();
  config.nDefaultButton = IDOK;
  int pressed = 0;
  if (FAILED(TaskDialogIndirect(&config, &pressed, nullptr, nullptr))) return false;
  return pressed == IDOK;
}

}  // namespace yf::windows_layer
