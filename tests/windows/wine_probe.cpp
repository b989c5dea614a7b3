// Looks at and acts on the windows of other processes under Wine, as a user's tools would, and
// answers in JSON on standard output. Commands:
//   windows TITLE             top-level windows with that exact title: state and child texts
//   windows-of-class CLASS    top-level windows of that window class, the same way
//   press TITLE BUTTON        clicks the button with that text in the window with that title
//   type TITLE TEXT           puts the text into the first edit field of that window
//   minimise TITLE            minimises the window
//   foreground TITLE          makes it the foreground window (the probe holds the input)
//   menu                      the items of the open popup menu
//   copydata FORMAT HEX       sends WM_COPYDATA to the receiving window; prints the answer
//   resize TITLE W H          asks for a new outer size of the window
//   move TITLE X Y            asks for a new position of the window
//   restore TITLE             restores the minimised window, as a click on its taskbar button
//   clipboard TEXT            puts the text on the clipboard
//   command TITLE N           tells the window that the user chose its menu item number N, as
//                             the system does (menus cannot be read from another process here)
//   setting-change NAME       tells the top-level windows that the setting NAME changed
//   close TITLE               asks the window to close, as its close button does
//   hold-mutex SECONDS        holds the instance mutex, with no receiving window, for a while
//   balloon EVENT             tells the tray icon's window of a balloon event, as the system
//                             does: "click" or "timeout"
#include <windows.h>

#include <shellapi.h>

#include <cstdint>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/unique_handle.hpp"
#include "support/wide_text.hpp"

namespace {

using nlohmann::json;
using yf::windows_layer::narrow;
using yf::windows_layer::widen;

// Applies to each message, so reading one control's text can take up to two of these waits, one
// for the length and one for the text.
constexpr UINT kTextTimeoutMs = 2000;

// Asks the control itself by message, because GetWindowTextW can't fetch the text of a control in
// another process. A window that hangs or fails to answer yields an empty string, which describe()
// leaves out.
std::string window_text(HWND window) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kTextTimeoutMs,
                           &length))
    return {};
  // WM_GETTEXT counts and writes a closing null: for a length of 5 the buffer holds 6, 5 are
  // reported copied, and the resize below drops the rest.
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                      SMTO_ABORTIFHUNG, kTextTimeoutMs, &copied);
  text.resize(copied);
  return narrow(text);
}

std::string class_name(HWND window) {
  wchar_t name[256]{};
  const int length = GetClassNameW(window, name, 256);
  return narrow(std::wstring_view(name, length > 0 ? length : 0));
}

// "&Close" is shown as "Close".
std::string without_mnemonic(std::string text) {
  // Removes every ampersand, so the BUTTON argument of press must contain none or it can't match.
  std::erase(text, '&');
  return text;
}

std::vector<HWND> all_top_level_windows() {
  std::vector<HWND> found;
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

std::vector<HWND> top_level_windows(const std::string& title) {
  const std::wstring wanted = widen(title);
  std::vector<HWND> found;
  for (HWND window : all_top_level_windows()) {
    wchar_t text[512]{};
    GetWindowTextW(window, text, 512);
    if (wanted == text) found.push_back(window);
  }
  return found;
}

std::vector<HWND> top_level_windows_of_class(const std::string& name) {
  std::vector<HWND> found;
  for (HWND window : all_top_level_windows())
    if (class_name(window) == name) found.push_back(window);
  return found;
}

// EnumChildWindows also descends into children of children, so controls nested in panels or group
// boxes are found too.
std::vector<HWND> children(HWND parent) {
  std::vector<HWND> found;
  EnumChildWindows(
      parent,
      [](HWND window, LPARAM data) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

json describe(HWND window) {
  RECT outer{}, client{};
  GetWindowRect(window, &outer);
  GetClientRect(window, &client);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  json texts = json::array();
  for (HWND child : children(window)) {
    std::string text = window_text(child);
    if (!text.empty())
      texts.push_back({{"class", class_name(child)},
                       {"text", text},
                       {"visible", static_cast<bool>(IsWindowVisible(child))}});
  }
  return {{"handle", reinterpret_cast<std::uintptr_t>(window)},
          {"class", class_name(window)},
          {"title", window_text(window)},
          {"process", process},
          {"visible", static_cast<bool>(IsWindowVisible(window))},
          {"minimised", static_cast<bool>(IsIconic(window))},
          {"foreground", GetForegroundWindow() == window},
          {"enabled", static_cast<bool>(IsWindowEnabled(window))},
          {"caption", (GetWindowLongPtrW(window, GWL_STYLE) & WS_CAPTION) == WS_CAPTION},
          {"owner", reinterpret_cast<std::uintptr_t>(GetWindow(window, GW_OWNER))},
          {"outer", {outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top}},
          {"client", {client.right, client.bottom}},
          {"texts", texts}};
}

// No match prints [] and still returns 0: absence is an answer here, not an error.
int windows(const std::string& title) {
  json all = json::array();
  for (HWND window : top_level_windows(title)) all.push_back(describe(window));
  std::cout << all.dump() << std::endl;
  return 0;
}

int windows_of_class(const std::string& name) {
  json all = json::array();
  for (HWND window : top_level_windows_of_class(name)) all.push_back(describe(window));
  std::cout << all.dump() << std::endl;
  return 0;
}

int press(const std::string& title, const std::string& button) {
  for (HWND window : top_level_windows(title))
    for (HWND child : children(window))
      if (class_name(child) == "Button" && without_mnemonic(window_text(child)) == button) {
        // Posted rather than sent, so a click that opens a modal dialog can't hold up the probe.
        // "pressed" therefore means queued, not yet handled.
        PostMessageW(child, BM_CLICK, 0, 0);
        std::cout << json{{"pressed", button}}.dump() << std::endl;
        return 0;
      }
  std::cout << json{{"error", "no button " + button}}.dump() << std::endl;
  return 1;
}

// WM_SETTEXT replaces the field's whole content. Hidden edit fields are passed over, as are
// windows of that title without a visible one.
int type(const std::string& title, const std::string& text) {
  for (HWND window : top_level_windows(title))
    for (HWND child : children(window))
      if (class_name(child) == "Edit" && IsWindowVisible(child)) {
        const std::wstring wide = widen(text);
        SendMessageTimeoutW(child, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()),
                            SMTO_ABORTIFHUNG, kTextTimeoutMs, nullptr);
        std::cout << json{{"typed", text}}.dump() << std::endl;
        return 0;
      }
  std::cout << json{{"error", "no edit field in " + title}}.dump() << std::endl;
  return 1;
}

int no_visible_window(const std::string& title) {
  std::cout << json{{"error", "no visible window " + title}}.dump() << std::endl;
  return 1;
}

int with_window(const std::string& title, bool minimise) {
  const auto found = top_level_windows(title);
  for (HWND window : found) {
    if (!IsWindowVisible(window)) continue;
    const bool done = minimise ? ShowWindow(window, SW_MINIMIZE) || IsIconic(window)
                               : SetForegroundWindow(window);
    std::cout << json{{"done", done}}.dump() << std::endl;
    return 0;
  }
  return no_visible_window(title);
}

int menu() {
  // #32768 is the system's window class for popup menus.
  HWND popup = FindWindowW(L"#32768", nullptr);
  if (!popup || !IsWindowVisible(popup)) {
    std::cout << json{{"open", false}}.dump() << std::endl;
    return 0;
  }
  constexpr UINT kGetMenu = 0x01E1;  // MN_GETHMENU
  auto handle = reinterpret_cast<HMENU>(SendMessageW(popup, kGetMenu, 0, 0));
  json items = json::array();
  // A failed count is -1, which skips the loop and leaves "items" empty.
  const int count = GetMenuItemCount(handle);
  for (int i = 0; i < count; ++i) {
    wchar_t text[256]{};
    // Read by position, since separators have no useful command id. A separator becomes an empty
    // string, keeping indexes in step with the menu. Ampersands are kept, unlike in press.
    const int length = GetMenuStringW(handle, static_cast<UINT>(i), text, 256, MF_BYPOSITION);
    items.push_back(narrow(std::wstring_view(text, length > 0 ? length : 0)));
  }
  std::cout << json{{"open", true}, {"items", items}}.dump() << std::endl;
  return 0;
}

int copydata(unsigned long long format, const std::string& hex) {
  std::vector<std::uint8_t> payload;
  // Two digits make one byte: "0aff" gives 0x0a, 0xff. Writing i + 1 on the left avoids wrapping
  // below zero for an empty string, which sends no bytes.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    payload.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  HWND receiver = FindWindowW(L"com.yaofan.community-sic", L"com.yaofan.community-siw");
  if (!receiver) {
    std::cout << json{{"found", false}}.dump() << std::endl;
    return 0;
  }
  COPYDATASTRUCT data{};
  data.dwData = static_cast<ULONG_PTR>(format);
  data.cbData = static_cast<DWORD>(payload.size());
  data.lpData = payload.data();
  DWORD_PTR answer = 0;
  // WM_COPYDATA has to be sent, not posted, as the payload must stay alive while the receiver
  // reads it. "answer" is the receiver's return value and means something only when "sent" is
  // true.
  const LRESULT sent = SendMessageTimeoutW(
      receiver, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, 10000, &answer);
  std::cout << json{{"found", true}, {"sent", sent != 0}, {"answer", answer}}.dump() << std::endl;
  return 0;
}

// Returns null when no window of that title is visible; resize and close then exit with 1 and
// print nothing.
HWND first_visible(const std::string& title) {
  for (HWND window : top_level_windows(title))
    if (IsWindowVisible(window)) return window;
  return nullptr;
}

int resize(const std::string& title, int width, int height) {
  HWND window = first_visible(title);
  if (!window) return no_visible_window(title);
  SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  std::cout << describe(window).dump() << std::endl;
  return 0;
}

int move(const std::string& title, int x, int y) {
  HWND window = first_visible(title);
  if (!window) return no_visible_window(title);
  SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  std::cout << describe(window).dump() << std::endl;
  return 0;
}

int restore(const std::string& title) {
  HWND window = first_visible(title);
  if (!window) return no_visible_window(title);
  ShowWindow(window, SW_RESTORE);
  std::cout << json{{"restored", !IsIconic(window)}}.dump() << std::endl;
  return 0;
}

int clipboard(const std::string& text) {
  const std::wstring wide = widen(text);
  const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
  bool put = false;
  if (block && OpenClipboard(nullptr)) {
    std::memcpy(GlobalLock(block), wide.c_str(), bytes);
    GlobalUnlock(block);
    EmptyClipboard();
    put = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
    CloseClipboard();
  }
  if (!put && block) GlobalFree(block);
  std::cout << json{{"put", put}}.dump() << std::endl;
  return put ? 0 : 1;
}

int choose_menu_item(const std::string& title, int number) {
  HWND window = first_visible(title);
  if (!window) return no_visible_window(title);
  PostMessageW(window, WM_COMMAND, MAKEWPARAM(number, 0), 0);
  std::cout << json{{"chosen", number}}.dump() << std::endl;
  return 0;
}

int setting_change(const std::string& name) {
  const std::wstring setting = widen(name);
  DWORD_PTR answer = 0;
  SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0,
                      reinterpret_cast<LPARAM>(setting.c_str()), SMTO_ABORTIFHUNG, kTextTimeoutMs,
                      &answer);
  std::cout << json{{"told", name}}.dump() << std::endl;
  return 0;
}

int close(const std::string& title) {
  HWND window = first_visible(title);
  if (!window) return no_visible_window(title);
  PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  std::cout << json{{"closing", title}}.dump() << std::endl;
  return 0;
}

int hold_mutex(int seconds) {
  // FALSE creates the mutex without owning it; its name exists while the handle is open. "held" is
  // also true if another process had already created it.
  yf::windows_layer::UniqueHandle mutex(CreateMutexW(nullptr, FALSE, L"com.yaofan.community-sim"));
  // std::endl flushes before the sleep, so a waiting caller learns at once that the mutex exists.
  std::cout << json{{"held", static_cast<bool>(mutex)}}.dump() << std::endl;
  Sleep(static_cast<DWORD>(seconds) * 1000);
  return 0;
}

int balloon(const std::string& event) {
  if (event != "click" && event != "timeout") return 2;
  // A walk over the windows, as the other commands look: a FindWindowW lookup once found none
  // while the icon's balloon showed.
  const auto trays = top_level_windows_of_class("yf-tray-icon");
  if (trays.empty()) {
    json classes = json::array();
    for (HWND window : all_top_level_windows()) classes.push_back(class_name(window));
    std::cout << json{{"error", "no tray icon window"}, {"windows", classes}}.dump() << std::endl;
    return 1;
  }
  constexpr UINT kIconEvent = WM_APP + 1;  // the icon's callback message
  PostMessageW(trays.front(), kIconEvent, 1,
               event == "click" ? NIN_BALLOONUSERCLICK : NIN_BALLOONTIMEOUT);
  std::cout << json{{"told", event}}.dump() << std::endl;
  return 0;
}

}  // namespace

int main() {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(narrow(wide[i]));
  LocalFree(wide);
  if (args.empty()) return 2;
  const std::string& command = args[0];
  if (command == "windows" && args.size() == 2) return windows(args[1]);
  if (command == "windows-of-class" && args.size() == 2) return windows_of_class(args[1]);
  if (command == "press" && args.size() == 3) return press(args[1], args[2]);
  if (command == "type" && args.size() == 3) return type(args[1], args[2]);
  if (command == "minimise" && args.size() == 2) return with_window(args[1], true);
  if (command == "foreground" && args.size() == 2) return with_window(args[1], false);
  if (command == "menu") return menu();
  if (command == "copydata" && args.size() == 3) return copydata(std::stoull(args[1]), args[2]);
  if (command == "resize" && args.size() == 4)
    return resize(args[1], std::stoi(args[2]), std::stoi(args[3]));
  if (command == "close" && args.size() == 2) return close(args[1]);
  if (command == "move" && args.size() == 4)
    return move(args[1], std::stoi(args[2]), std::stoi(args[3]));
  if (command == "restore" && args.size() == 2) return restore(args[1]);
  if (command == "clipboard" && args.size() == 2) return clipboard(args[1]);
  if (command == "command" && args.size() == 3)
    return choose_menu_item(args[1], std::stoi(args[2]));
  if (command == "setting-change" && args.size() == 2) return setting_change(args[1]);
  if (command == "balloon" && args.size() == 2) return balloon(args[1]);
  if (command == "hold-mutex" && args.size() == 2) return hold_mutex(std::stoi(args[1]));
  std::cerr << "unknown command" << std::endl;
  return 2;
}
