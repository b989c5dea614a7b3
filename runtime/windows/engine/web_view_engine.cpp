// The production engine: the WebView2 adapter. It finds the runtime and loads its library once,
// then gives each window a web view of its own (webview2_view.cpp; docs/windows-web-view.md).
#include <windows.h>

#include <objbase.h>

#include <optional>

#include "engine/engine_loader.hpp"
#include "engine/engine_runtime.hpp"
#include "engine/runtime_dialog.hpp"
#include "engine/web_view.hpp"
#include "engine/web_view_engine.hpp"

namespace yf::windows_layer {
namespace {

// COM for the event-loop thread, as a single-threaded apartment, the engine's requirement.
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
    const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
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
    if (!library_) {
      const auto runtime = find_engine_runtime();
      if (!runtime) {
        show_missing_runtime_dialog();
        return Error{kMissingRuntimeText};
      }
      auto library = EngineLibrary::load(*runtime);
      if (!library) {
        // The remedy is the user's as for a missing runtime: (re)install it. The reason goes to
        // standard error with the failed start.
        show_missing_runtime_dialog();
        return library.error();
      }
      library_.emplace(std::move(library).value());
    }
    return start_webview2_view(*library_, host, definition, setup, documents_, std::move(events));
  }

 private:
  // Every document of every view of the process, under numbers that are never reused.
  DocumentRegistry documents_;
  ComApartment apartment_;                // left after the library has gone
  std::optional<EngineLibrary> library_;  // kept while the engine lives: views run its code
};

}  // namespace

std::unique_ptr<WebViewEngine> make_web_view_engine() {
  return std::make_unique<WebView2Engine>();
}

}  // namespace yf::windows_layer
