// The production engine: the WebView2 adapter. It finds the runtime and loads its library once,
// then gives each window its engine views (engine/site_views.cpp; docs/windows-web-view.md).
#include <windows.h>

#include <objbase.h>

#include <cstdio>
#include <deque>
#include <optional>

#include "engine/engine_loader.hpp"
#include "engine/engine_runtime.hpp"
#include "engine/runtime_dialog.hpp"
#include "engine/site_views.hpp"
#include "engine/web_view_engine.hpp"
#include "page/presses.hpp"

namespace yf::windows_layer {
namespace {

// COM for the event-loop thread, as a single-threaded apartment, the engine's requirement; without
// OLE1's DDE, which the system's opener would otherwise wait on for a program to answer.
class ComApartment {
 public:
  ComApartment() = default;
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  ~ComApartment() {
    if (entered_) CoUninitialize();
  }
  Result<void> enter() {
    if (entered_) return success();
    const HRESULT result =
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (FAILED(result))
      return Error{"cannot prepare COM for the web view (" + hresult_text(result) + ")"};
    entered_ = true;
    return success();
  }

 private:
  bool entered_ = false;
};

class WebView2Engine final : public WebViewEngine {
 public:
  Result<std::unique_ptr<EngineView>> create_view(HWND host, const WindowDefinition& definition,
                                                  const WebViewSetup& setup,
                                                  EngineViewEvents events) override {
    if (auto entered = apartment_.enter(); !entered) return entered.error();
    if (libraries_.empty()) {
      auto library = load_runtime();
      if (!library) {
        // The remedy is the user's in both cases: (re)install the runtime. The reason goes to
        // standard error with the failed start.
        show_missing_runtime_dialog();
        return library.error();
      }
    }
    if (!presses_tried_) {
      presses_tried_ = true;
      auto started = UserPresses::start();
      if (started)
        presses_ = std::move(started).value();
      else
        std::fprintf(stderr, "yaofan-community: %s: pages open nothing with the system\n",
                     started.error().message.c_str());
    }
    return start_webview2_view(
        libraries_.back(), [this] { return load_runtime(); }, host, definition, setup, documents_,
        presses_.get(), std::move(events));
  }

 private:
  // The runtime as it is registered now: an update or a removal since the last look shows here.
  Result<const EngineLibrary*> load_runtime() {
    const auto runtime = find_engine_runtime();
    if (!runtime) return Error{kMissingRuntimeText};
    auto library = EngineLibrary::load(*runtime);
    if (!library) return library.error();
    libraries_.push_back(std::move(library).value());
    return &libraries_.back();
  }

  // Every document of every view of the process, under numbers that are never reused.
  DocumentRegistry documents_;
  // The user's presses on the pages of every view; made with the first view.
  std::unique_ptr<UserPresses> presses_;
  bool presses_tried_ = false;
  ComApartment apartment_;  // left after the libraries have gone
  // Each library loaded, the latest last; none is unloaded while the engine lives, since objects
  // made by an older one may still run its code.
  std::deque<EngineLibrary> libraries_;
};

}  // namespace

std::unique_ptr<WebViewEngine> make_web_view_engine() {
  return std::make_unique<WebView2Engine>();
}

}  // namespace yf::windows_layer
