// The engine of the Windows test client: it creates no web view and shows no page. Where no
// web-view engine can be had (Wine), it lets the tests reach the running state, so that the
// window, the tray icon and the hand-off can be driven as a user would.
#include <memory>
#include <string>

#include "engine/web_view_engine.hpp"

namespace yf::windows_layer {
namespace {

class BlankView final : public EngineView {
 public:
  void fit(const RECT&) override {}
  void focus() override {}
  void window_moved() override {}
  void set_visible(bool) override {}
  void set_background(Rgb) override {}
  Result<void> run_editing_command(EditingCommand) override {
    return Error{"this test build has no web-view engine, so it shows no page to edit"};
  }
  Result<void> open_page(const std::string&) override {
    return Error{"this test build has no web-view engine, so it opens no page"};
  }
};

class BlankEngine final : public WebViewEngine {
 public:
  Result<std::unique_ptr<EngineView>> create_view(HWND, const WindowDefinition&,
                                                  const WebViewSetup&,
                                                  EngineViewEvents events) override {
    // Ready at once: the window is created and shown in one go.
    events.ready();
    return std::unique_ptr<EngineView>(std::make_unique<BlankView>());
  }
};

}  // namespace

std::unique_ptr<WebViewEngine> make_web_view_engine() {
  return std::make_unique<BlankEngine>();
}

}  // namespace yf::windows_layer
