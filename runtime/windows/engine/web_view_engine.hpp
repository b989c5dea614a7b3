// The seam for the web-view engine of a window. The build links one of two engines: the WebView2
// adapter (webview2_engine.cpp), or the blank engine of the Windows tests, which shows no page at
// all. What the adapter does is written down in docs/windows-web-view.md.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <yf/config.hpp>
#include <yf/page_background.hpp>
#include <yf/platform.hpp>
#include <yf/result.hpp>

namespace yf::windows_layer {

// A web view living in a window's client area.
class EngineView {
 public:
  virtual ~EngineView() = default;
  // The window's client area changed size.
  virtual void fit(const RECT& client_area) = 0;
  // The window got the keyboard focus: the page takes it.
  virtual void focus() = 0;
  // The window moved on the screen: what the engine shows outside the page (drop-downs, input
  // method windows) moves with it.
  virtual void window_moved() = 0;
  // Hidden while the window is minimised, so that the page stops painting.
  virtual void set_visible(bool visible) = 0;
  // What shows before the page paints and where it is transparent.
  virtual void set_background(Rgb colour) = 0;
  // Cut, copy, paste, select all, undo and redo in the page.
  virtual Result<void> run_editing_command(EditingCommand command) = 0;
  // Loads a web page (the origin bar's way back to the community).
  virtual Result<void> open_page(const std::string& address) = 0;
};

// What happens after create_view has returned: creation is asynchronous. Neither runs once the
// view is destroyed.
struct EngineViewEvents {
  std::function<void()> ready;               // the web view exists: the window may be shown
  std::function<void(const Error&)> failed;  // the web view could not be created
  // An element of the page entered (true) or left (false) fullscreen.
  std::function<void(bool)> fullscreen_changed;
  // A top-level document, not the engine's error page, committed at `address`; `secure` when it
  // came over HTTPS (the engine shows its error page for a certificate it refuses).
  std::function<void(const std::string& address, bool secure)> page_committed;
};

class WebViewEngine {
 public:
  virtual ~WebViewEngine() = default;
  // Starts creating the web view of the window `host` (not yet shown) and opening the
  // definition's start page on the local origin. A failure found at once makes the window's
  // creation fail; a later one is reported through `events.failed`.
  virtual Result<std::unique_ptr<EngineView>> create_view(HWND host,
                                                          const WindowDefinition& definition,
                                                          const WebViewSetup& setup,
                                                          EngineViewEvents events) = 0;
};

// The engine this executable was linked with.
std::unique_ptr<WebViewEngine> make_web_view_engine();

}  // namespace yf::windows_layer
