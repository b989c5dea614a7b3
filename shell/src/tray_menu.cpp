/*
 * Builds the tray icon's menu and carries out the entry the user picks. The ids that setup_tray
 * gives its items are the strings on_tray_menu compares, so the two must change together; an id it
 * does not know is ignored. The first step that fails ends the setup with its error.
 */
#include "main_window.hpp"

#include <optional>
#include <utility>
#include <vector>

namespace community {

yf::Result<void> setup_tray(yf::App& app) {
  auto show = app.create_menu_item("show", "显示主窗口", true, std::nullopt);
  if (!show) return show.error();
  auto quit = app.create_menu_item("quit", "退出", true, std::nullopt);
  if (!quit) return quit.error();
  std::vector<yf::MenuItem> items;
  items.push_back(std::move(show).value());
  items.push_back(std::move(quit).value());
  auto menu = app.create_menu(std::move(items));
  if (!menu) return menu.error();

  return app.build_tray_icon(yf::TrayIconDefinition{
      .menu = std::move(menu).value(),
      .menu_on_left_click = true,
      .on_menu_event = on_tray_menu,
      .tooltip = std::string(app.config().product_name),
  });
}

void on_tray_menu(yf::App& app, std::string_view item_id) {
  if (item_id == "show")
    activate_main_window(app);
  else if (item_id == "quit")
    app.request_exit(0);
}

}  // namespace community
