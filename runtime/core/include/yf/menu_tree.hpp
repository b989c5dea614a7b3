// A snapshot of a menu that the platform turns into native menu widgets. The core keeps the live
// menus; the platform only draws a tree and reports which entry the user chose.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <yf/image.hpp>

namespace yf {

enum class MenuEntryKind { item, check, icon, submenu, separator };

// A keyboard shortcut; `key` is a key name such as "S", "F5" or "Delete".
struct Accelerator {
  bool control = false;
  bool shift = false;
  bool alt = false;
  bool super = false;
  std::string key;
};

struct MenuEntry {
  MenuEntryKind kind = MenuEntryKind::item;
  std::string id;  // reported back when the user chooses the entry
  std::string text;
  bool enabled = true;
  bool checked = false;  // check entries only
  std::optional<Accelerator> accelerator;
  std::optional<RgbaImage> icon;    // icon entries only
  std::vector<MenuEntry> children;  // submenus only
};

struct MenuTree {
  std::vector<MenuEntry> entries;
};

// Runs on the event-loop thread when the user chooses the entry with this id.
using MenuActivation = std::function<void(std::string_view entry_id)>;

}  // namespace yf
