/*
 * Fills one task dialog configuration with fixed texts and the widened reason, then blocks in the
 * system's modal loop.
 */
#include "window/fatal_failure_dialog.hpp"

#include <commctrl.h>

#include <string>

#include "support/wide_text.hpp"

namespace yf::windows_layer {

void show_fatal_failure_dialog(HWND owner, std::string_view reason) {
  // The configuration keeps only a pointer to this text, so it must live until the dialog returns.
  const std::wstring content = widen(reason);
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof(config);
  // A hidden owner would hide the dialog with it.
  config.hwndParent = owner && IsWindowVisible(owner) ? owner : nullptr;
  // Cancellation lets Escape and the title bar's close box dismiss it.
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
  config.dwCommonButtons = TDCBF_CLOSE_BUTTON;
  config.pszWindowTitle = L"曜帆社区";
  config.pszMainIcon = TD_ERROR_ICON;
  config.pszMainInstruction = L"网页引擎无法继续工作，曜帆社区将关闭。";
  config.pszContent = content.c_str();
  TaskDialogIndirect(&config, nullptr, nullptr, nullptr);
}

}  // namespace yf::windows_layer
