// The popup windows that the pages of a main window open by script (window.open with window
// features, from a user's click or key press): each is a window of ours with a web view of its
// own, made from the opener's environment and handed to the engine as the new window, so that
// the page keeps its opener (window.opener, postMessage, window.close()). Their pages are remote:
// no bridge, no local origin, the engine's permissions as for the site; a popup's own popups go
// by the same rule and count against the same limit.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include <yf/user_gestures.hpp>

#include "engine_abi.gen.hpp"
#include "page/presses.hpp"
#include "platform/loop_tasks.hpp"

namespace yf::windows_layer {

class PopupViews {
 public:
  // The popups are owned by `owner`, the main window; `local_origin` is the client's own;
  // `presses` (which outlives this) gives each popup's page its user's presses (none: no popup
  // opens).
  PopupViews(HWND owner, std::string local_origin, UserPresses* presses);
  ~PopupViews();
  PopupViews(const PopupViews&) = delete;
  PopupViews& operator=(const PopupViews&) = delete;

  // A new-window request of a page made in `environment`, whose view's presses are in
  // `gestures`: true when it asked for a popup, which then opens (taking a press's turn) or is
  // refused (with a line on standard error); false when it is no popup request and the caller
  // decides.
  bool offer(engine_abi::ICoreWebView2Environment* environment,
             engine_abi::ICoreWebView2NewWindowRequestedEventArgs* args, GestureLedger& gestures);
  // Every popup closes (the main window's web view goes, or its engine ended).
  void close_all();

 private:
  class Popup;
  void forget(const Popup* popup);

  HWND owner_;
  std::string local_origin_;
  UserPresses* presses_;
  std::vector<std::shared_ptr<Popup>> popups_;
  LoopTasks tasks_;
};

}  // namespace yf::windows_layer
