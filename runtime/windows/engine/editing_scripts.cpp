#include "engine/editing_scripts.hpp"

#include <windows.h>

#include <nlohmann/json.hpp>

#include "support/wide_text.hpp"

namespace yf::windows_layer {
namespace {

// The clipboard's text; none when it holds no text.
Result<std::wstring> clipboard_text() {
  if (!OpenClipboard(nullptr))
    return Error{"cannot open the clipboard: " + system_message(GetLastError())};
  std::wstring text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
      // The data is terminated, but never read past the block the system gives.
      const std::size_t limit = GlobalSize(data) / sizeof(wchar_t);
      std::size_t length = 0;
      while (length < limit && chars[length] != L'\0') ++length;
      text.assign(chars, length);
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

}  // namespace

const char* editing_command_name(EditingCommand command) {
  switch (command) {
    case EditingCommand::cut:
      return "cut";
    case EditingCommand::copy:
      return "copy";
    case EditingCommand::paste:
      return "paste";
    case EditingCommand::select_all:
      return "selectAll";
    case EditingCommand::undo:
      return "undo";
    case EditingCommand::redo:
      return "redo";
  }
  return "";
}

Result<std::wstring> editing_script(EditingCommand command) {
  if (command != EditingCommand::paste)
    return widen(std::string("document.execCommand(\"") + editing_command_name(command) + "\")");
  auto text = clipboard_text();
  if (!text) return text.error();
  if (text->empty()) return Error{"the clipboard holds no text to paste"};
  // A JSON string is a script string: the text arrives exactly, whatever it holds.
  const std::string literal =
      nlohmann::json(narrow(*text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return widen("document.execCommand(\"insertText\", false, " + literal + ")");
}

}  // namespace yf::windows_layer
