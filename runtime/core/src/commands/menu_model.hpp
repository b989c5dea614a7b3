// The live menus that pages build: menus, submenus and their items, shared by handle. The
// platform draws snapshots of them (MenuTree) and reports the entry the user chose.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <yf/command.hpp>
#include <yf/menu_tree.hpp>
#include <yf/result.hpp>
#include <yf/window.hpp>

#include "event_hub.hpp"

namespace yf::commands {

enum class MenuNodeKind { menu, submenu, item, check, icon, predefined };

// Items whose action the shell carries out itself.
enum class PredefinedItem { separator, cut, copy, paste, select_all, undo, redo, quit };

struct MenuNode {
  MenuNodeKind kind = MenuNodeKind::item;
  std::string id;
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::optional<Accelerator> accelerator;
  std::optional<RgbaImage> icon;
  PredefinedItem predefined = PredefinedItem::separator;
  std::vector<std::shared_ptr<MenuNode>> children;  // menus and submenus only
  PageRef owner;                                    // the document that gets the node's menu events
};

std::string_view kind_name(MenuNodeKind kind);
// "a submenu", "an item", "a check item", ... for messages.
std::string described_kind(MenuNodeKind kind);
Result<MenuNodeKind> parse_menu_kind(std::string_view name);
Result<PredefinedItem> parse_predefined_item(std::string_view name);
// The text a predefined item shows when the page gives none.
std::string_view default_text(PredefinedItem item);
// "CmdOrCtrl+Shift+S" and the like; modifiers before the key, joined by '+'.
Result<Accelerator> parse_accelerator(std::string_view text);

bool is_container(const MenuNode& node);

// Inserts `items` into `parent` at `position` (clamped to the end). Top-level menus cannot be
// nested and a submenu cannot end up inside itself.
Result<void> insert_items(MenuNode& parent, std::span<const std::shared_ptr<MenuNode>> items,
                          std::size_t position);

// What the platform draws for a menu or submenu.
MenuTree snapshot(const MenuNode& menu);

// The node with this id in `menu` or below it; null when there is none.
MenuNode* find_entry(MenuNode& menu, std::string_view id);

}  // namespace yf::commands
