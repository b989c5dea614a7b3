// The seam for the web-view engine of a window. The engine's SDK is not part of this build, so
// the build links one of two engines: the production one, which finds out whether the engine's
// runtime is installed and tells the user why no page can be shown (missing_engine.cpp), or the
// blank engine of the Windows tests, which shows no page at all. What an adapter for the engine
// has to do is written down in docs/windows-web-view.md.
#pragma once

#include <windows.h>

#include <memory>

#include <yf/config.hpp>
#include <yf/platform.hpp>
#include <yf/result.hpp>

namespace yf::windows_layer {

// A web view living in a window's client area.
class EngineView {
 public:
  virtual ~EngineView() = default;
  // The window's client area changed size.
  virtual void fit(const RECT& client_area) = 0;
};

class WebViewEngine {
 public:
  virtual ~WebViewEngine() = default;
  // Creates the web view of the window `host` (not yet shown) and opens the definition's start
  // page on the local origin. A failure makes the window's creation fail.
  virtual Result<std::unique_ptr<EngineView>> create_view(HWND host,
                                                          const WindowDefinition& definition,
                                                          const WebViewSetup& setup) = 0;
};

// The engine this executable was linked with.
std::unique_ptr<WebViewEngine> make_web_view_engine();

}  // namespace yf::windows_layer
