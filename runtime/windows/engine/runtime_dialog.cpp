/*
 * Shows one modal task dialog built from fixed texts, with a callback that opens the link in its
 * body when the user clicks it.
 */
#include "engine/runtime_dialog.hpp"

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

namespace yf::windows_layer {
namespace {

constexpr wchar_t kDialogTitle[] = L"曜帆社区";
constexpr wchar_t kMissingRuntime[] = L"Could not find the WebView2 Runtime.";
constexpr wchar_t kInstallOrDownload[] =
    L"Make sure the WebView2 Runtime is installed, or download it from "
    L"<a href=\"https://developer.microsoft.com/microsoft-edge/webview2/\">the WebView2 Runtime "
    L"download page</a>.";
constexpr wchar_t kOtherAccount[] =
    L"You may have it installed on another user account, but it is not available for this one.";

// The dialog opens no link by itself: it only reports the click, with the link's href as a wide
// string in `lparam`.
HRESULT CALLBACK on_task_dialog_event(HWND, UINT notification, WPARAM, LPARAM lparam, LONG_PTR) {
  if (notification == TDN_HYPERLINK_CLICKED)
    ShellExecuteW(nullptr, L"open", reinterpret_cast<const wchar_t*>(lparam), nullptr, nullptr,
                  SW_SHOWNORMAL);
  // For the Close button's notification this lets the dialog close; S_FALSE would keep it open.
  return S_OK;
}

}  // namespace

// It has no owner: the window it would belong to is not shown yet, and the dialog must be on the
// taskbar to be found.
void show_missing_runtime_dialog() {
  // Zeroed, so `hwndParent` stays null and the dialog gets no owner.
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof(config);
  // Without this flag the anchor in the content shows as plain text and no click is reported.
  config.dwFlags = TDF_ENABLE_HYPERLINKS;
  config.dwCommonButtons = TDCBF_CLOSE_BUTTON;
  config.pszWindowTitle = kDialogTitle;
  config.pszMainIcon = TD_ERROR_ICON;
  config.pszMainInstruction = kMissingRuntime;
  config.pszContent = kInstallOrDownload;
  config.pszFooter = kOtherAccount;
  config.pfCallback = on_task_dialog_event;
  TaskDialogIndirect(&config, nullptr, nullptr, nullptr);
}

}  // namespace yf::windows_layer
