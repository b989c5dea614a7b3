// What the program's callbacks see of the running application: its windows, its tray icon and
// the exit request. Every call happens on the event-loop thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <yf/config.hpp>
#include <yf/result.hpp>
#include <yf/window.hpp>

namespace yf {

struct MenuItem {
  std::string id;
  std::string text;
  bool enabled = true;
  std::optional<std::string> accelerator;
};

struct Menu {
  std::vector<MenuItem> items;
};

class App;
using MenuEventHandler = std::function<void(App&, std::string_view item_id)>;

struct TrayIconDefinition {
  Menu menu;
  bool menu_on_left_click = false;
  MenuEventHandler on_menu_event;
  std::optional<std::string> tooltip;
};

class App {
 public:
  virtual ~App() = default;
  virtual const AppConfig& config() const = 0;
  virtual Window* get_window(std::string_view label) = 0;
  virtual Result<MenuItem> create_menu_item(std::string id, std::string text, bool enabled,
                                            std::optional<std::string> accelerator) = 0;
  virtual Result<Menu> create_menu(std::vector<MenuItem> items) = 0;
  // Adds the icon to the notification area; it stays until the exit clean-up.
  virtual Result<void> build_tray_icon(TrayIconDefinition definition) = 0;
  // Queued to the event loop, also when called on it, so the caller returns first.
  virtual void request_exit(int code) = 0;
};

}  // namespace yf
