// A popup window of ours for a page that a remote page opened by script (a sign-in, payment or
// share flow): a top-level window owned by the main window, so that it stays above it and goes
// with it, centred over it and sized by what the page asked for, within the monitor's work area.
// It hosts the web view of that page and says through its events what happens to it.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include <yf/result.hpp>

#include "support/unique_handle.hpp"

namespace yf::windows_layer {

inline constexpr wchar_t kPopupWindowClass[] = L"yf-popup-window";

struct PopupWindowEvents {
  std::function<void(const RECT& client_area)> resized;
  std::function<void()> focused;  // the window got the keyboard focus: the page takes it
  std::function<void()> moved;
  std::function<void()> close_asked;  // the user closes it; the window stays until destroyed
};

class PopupWindow {
 public:
  // A hidden window over `owner`; `asked` is the size of the page's area in logical pixels (a
  // length of 0 where the page asked for none).
  static Result<std::unique_ptr<PopupWindow>> create(HWND owner, SIZE asked,
                                                     PopupWindowEvents events);
  ~PopupWindow();
  PopupWindow(const PopupWindow&) = delete;
  PopupWindow& operator=(const PopupWindow&) = delete;

  HWND handle() const { return window_.get(); }
  RECT client_area() const;
  void set_title(const std::string& title);
  void show();

 private:
  explicit PopupWindow(PopupWindowEvents events) : events_(std::move(events)) {}
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  PopupWindowEvents events_;
  UniqueWindow window_;
};

}  // namespace yf::windows_layer
