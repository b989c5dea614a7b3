// One engine view of a window: its controller in the window's client area, its web view with
// the engine's settings, the scripts run on every document, the local origin served from the page
// store and closed to pages, its command bridge, its subscriptions (which go with it), and the
// question about a page that stops responding. What the view's pages do that concerns the window
// (a navigation, a commit, a lost load, an ended process) goes to its owner, which decides.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <yf/command_dispatcher.hpp>
#include <yf/document_registry.hpp>
#include <yf/local_scheme.hpp>
#include <yf/page_background.hpp>
#include <yf/platform.hpp>
#include <yf/result.hpp>
#include <yf/user_gestures.hpp>

#include "engine/engine_failures.hpp"
#include "engine_abi.gen.hpp"
#include "page/presses.hpp"

namespace yf::windows_layer {

// Whether the keys go to `host` or its pages: it is the foreground window. The focus itself is
// no guide, since on the engine it sits in a window of the engine's own process.
inline bool has_keyboard(HWND host) {
  return GetForegroundWindow() == host;
}

// What every view of a window is made with.
struct ViewSetup {
  HWND host = nullptr;
  std::string label;  // the window's
  const LocalScheme* scheme = nullptr;
  std::string origin;  // the local origin
  const CommandDispatcher* commands = nullptr;
  DocumentRegistry* documents = nullptr;  // the process's, which outlives every view
  std::vector<std::string> scripts;       // run on every document creation, in order
  // The user's presses on the process's pages, which outlive every view; none: nothing opens
  // outside.
  UserPresses* presses = nullptr;
};

// Neither runs once the view is destroyed.
struct ViewEvents {
  std::function<void(const Error&)> failed;  // the view cannot be made or go on
  // The view has asked the engine for its first page: the window may show.
  std::function<void()> opened;
  // An element of the page entered (true) or left (false) fullscreen.
  std::function<void(bool)> fullscreen_changed;
  // A page's top-level navigation to `address` starts; true: it is taken over, and cancelled.
  std::function<bool(const std::string& address)> navigating;
  // A top-level document, not the engine's error page, committed at `address`.
  std::function<void(const std::string& address)> committed;
  // The top-level page finished loading.
  std::function<void()> loaded;
  // A top-level load of `address` failed for a network reason, the refused certificate of the site
  // among them (`why`), while `committed` was shown ("" for nothing yet).
  std::function<void(const std::string& address, const std::string& committed, SiteFailure why)>
      lost;
  // A page asks for a new window, in the view's environment, with the presses on the view in
  // `gestures`; true: it is taken (a popup window of the window's), else the view sends a user's
  // link to the system's handler.
  std::function<bool(engine_abi::ICoreWebView2Environment* environment,
                     engine_abi::ICoreWebView2NewWindowRequestedEventArgs* args,
                     GestureLedger& gestures)>
      new_window;
  // The engine process of the view's page ended (`EngineEnd::page`, `engine`), or the user chose
  // to end it while it hung (`hung_page`).
  std::function<void(EngineEnd end)> ended;
};

class View {
 public:
  View(const ViewSetup& setup, ViewEvents events);
  ~View();  // unsubscribes and closes the controller
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  // Starts making the controller in `environment`; it opens what `open` asked for once its
  // scripts are confirmed. Visible or not, with its bounds and colour, as set before.
  Result<void> start(engine_abi::ICoreWebView2Environment& environment);
  // Opens `address` as the view's own navigation (the only kind that may reach the local origin).
  void open(std::string address);
  // A script that runs on every later document, before the page's own, from the view's first.
  void add_start_script(std::string script);
  // Runs `script` in the current top-level document.
  void run_script(const std::string& script);

  void fit(const RECT& client_area);
  void focus();
  void window_moved();
  void set_visible(bool visible);
  void set_background(Rgb colour);
  Result<void> run_editing_command(EditingCommand command);

  // The committed top-level address, following same-document navigations ("" before the first).
  std::string shown() const;
  // What the view loads or is about to load ("" for nothing).
  std::string on_its_way() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace yf::windows_layer
