#include "main_window.hpp"

namespace community {

void activate_main_window(yf::App& app) {
  yf::Window* window = app.get_window(kMainWindowLabel);
  if (!window) return;
  // Each step's error is discarded; focusing runs whatever showing did.
  (void)window->show();
  (void)window->set_focus();
}

void on_second_launch(yf::App& app, std::span<const std::string> /*arguments*/,
                      std::string_view /*working_directory*/) {
  activate_main_window(app);
}

}  // namespace community
