/*
 * Turns the names pages use for menu kinds, predefined items and accelerators into values, and
 * keeps the rules of the menu tree. Nodes are shared and may have several parents, so insert_items
 * is where cycles are kept out; the recursive walks here rely on that to end. snapshot copies a
 * menu's nodes into plain entries that later changes do not reach, and find_entry leads from an id
 * back to the live node.
 */
#include "menu_model.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace yf::commands {
namespace {

// Read in both directions, by parse_menu_kind and kind_name, so a kind added here needs its case
// in described_kind and to_entry as well.
constexpr std::array<std::pair<std::string_view, MenuNodeKind>, 6> kKinds{{
    {"menu", MenuNodeKind::menu},
    {"submenu", MenuNodeKind::submenu},
    {"item", MenuNodeKind::item},
    {"check", MenuNodeKind::check},
    {"icon", MenuNodeKind::icon},
    {"predefined", MenuNodeKind::predefined},
}};

struct PredefinedInfo {
  std::string_view name;
  PredefinedItem item;
  std::string_view text;
};
// The texts are defaults only. The separator's is empty because it shows none.
constexpr std::array<PredefinedInfo, 8> kPredefined{{
    {"separator", PredefinedItem::separator, ""},
    {"cut", PredefinedItem::cut, "剪切"},
    {"copy", PredefinedItem::copy, "复制"},
    {"paste", PredefinedItem::paste, "粘贴"},
    {"select_all", PredefinedItem::select_all, "全选"},
    {"undo", PredefinedItem::undo, "撤销"},
    {"redo", PredefinedItem::redo, "重做"},
    {"quit", PredefinedItem::quit, "退出"},
}};

// Changes ASCII letters only and does not depend on the locale; other bytes pass unchanged.
std::string lower(std::string_view text) {
  std::string result(text);
  std::ranges::transform(result, result.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  return result;
}

// The root counts as contained in itself, which lets insert_items refuse a submenu put directly
// into itself.
bool contains_node(const MenuNode& root, const MenuNode* wanted) {
  if (&root == wanted) return true;
  return std::ranges::any_of(root.children,
                             [wanted](const auto& child) { return contains_node(*child, wanted); });
}

// Menus and submenus both become submenu entries, with their children copied recursively. The
// checked flag and the icon are copied only for the kinds that use them.
MenuEntry to_entry(const MenuNode& node) {
  MenuEntry entry;
  entry.id = node.id;
  entry.text = node.text;
  entry.enabled = node.enabled;
  entry.accelerator = node.accelerator;
  switch (node.kind) {
    case MenuNodeKind::menu:
    case MenuNodeKind::submenu:
      entry.kind = MenuEntryKind::submenu;
      for (const auto& child : node.children) entry.children.push_back(to_entry(*child));
      break;
    case MenuNodeKind::item:
      entry.kind = MenuEntryKind::item;
      break;
    case MenuNodeKind::check:
      entry.kind = MenuEntryKind::check;
      entry.checked = node.checked;
      break;
    case MenuNodeKind::icon:
      entry.kind = MenuEntryKind::icon;
      entry.icon = node.icon;
      break;
    case MenuNodeKind::predefined:
      // Only the separator has an entry kind of its own. Other predefined items become plain
      // items, and the entry does not say which one it is; the id leads back to the node.
      entry.kind = node.predefined == PredefinedItem::separator ? MenuEntryKind::separator
                                                                : MenuEntryKind::item;
      break;
  }
  return entry;
}

}  // namespace

std::string_view kind_name(MenuNodeKind kind) {
  for (const auto& [name, value] : kKinds)
    if (value == kind) return name;
  return "item";
}

// Includes the article, so error texts can read "'x' is a submenu, not a check item".
std::string described_kind(MenuNodeKind kind) {
  switch (kind) {
    case MenuNodeKind::menu:
      return "a menu";
    case MenuNodeKind::submenu:
      return "a submenu";
    case MenuNodeKind::item:
      return "an item";
    case MenuNodeKind::check:
      return "a check item";
    case MenuNodeKind::icon:
      return "an icon item";
    case MenuNodeKind::predefined:
      return "a predefined item";
  }
  return "an item";
}

Result<MenuNodeKind> parse_menu_kind(std::string_view name) {
  for (const auto& [known, value] : kKinds)
    if (known == name) return value;
  return Error{"unknown menu kind '" + std::string(name) +
               "': use menu, submenu, item, check, icon or predefined"};
}

Result<PredefinedItem> parse_predefined_item(std::string_view name) {
  for (const auto& info : kPredefined)
    if (info.name == name) return info.item;
  return Error{"unknown predefined item '" + std::string(name) +
               "': use separator, cut, copy, paste, select_all, undo, redo or quit"};
}

std::string_view default_text(PredefinedItem item) {
  for (const auto& info : kPredefined)
    if (info.item == item) return info.text;
  return "";
}

// The last part is the key and those before it are modifiers in any order and case: "Ctrl+Shift+s"
// gives control, shift and key "S".
Result<Accelerator> parse_accelerator(std::string_view text) {
  Accelerator accelerator;
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t plus = text.find('+', start);
    // Without a further '+', npos as the length takes the rest of the text. Empty parts are kept,
    // so "Ctrl+" ends in an empty key and is refused below.
    parts.emplace_back(text.substr(start, plus == std::string_view::npos ? plus : plus - start));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  const auto invalid = [&text](std::string_view why) {
    return Error{"invalid accelerator '" + std::string(text) + "': " + std::string(why)};
  };
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string modifier = lower(parts[i]);
    if (modifier == "ctrl" || modifier == "control" || modifier == "cmdorctrl" ||
        modifier == "commandorcontrol" || modifier == "cmd" || modifier == "command")
      accelerator.control = true;
    else if (modifier == "shift")
      accelerator.shift = true;
    else if (modifier == "alt" || modifier == "option")
      accelerator.alt = true;
    else if (modifier == "super" || modifier == "meta")
      accelerator.super = true;
    else
      return invalid("unknown modifier '" + parts[i] + "'");
  }
  accelerator.key = parts.back();
  if (accelerator.key.empty()) return invalid("no key after the modifiers");
  const bool plain_key = std::ranges::all_of(accelerator.key, [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
  // Names such as "F5" pass, and so does one other byte, as in "Ctrl+,". Longer keys with other
  // characters are refused.
  if (!plain_key && accelerator.key.size() != 1) return invalid("unknown key");
  // Only single letters are raised to upper case; longer key names keep the case they were given.
  if (accelerator.key.size() == 1 && accelerator.key[0] >= 'a' && accelerator.key[0] <= 'z')
    accelerator.key[0] = static_cast<char>(accelerator.key[0] - 'a' + 'A');
  return accelerator;
}

bool is_container(const MenuNode& node) {
  return node.kind == MenuNodeKind::menu || node.kind == MenuNodeKind::submenu;
}

Result<void> insert_items(MenuNode& parent, std::span<const std::shared_ptr<MenuNode>> items,
                          std::size_t position) {
  if (!is_container(parent)) return Error{described_kind(parent.kind) + " cannot hold items"};
  // Every item is checked before the first is inserted, so a refused list leaves the parent
  // unchanged.
  for (const auto& item : items) {
    if (item->kind == MenuNodeKind::menu)
      return Error{"a menu cannot be put inside another menu; use a submenu"};
    // If submenu A holds B, putting A into B would close a loop and the recursion in to_entry
    // would not end.
    if (contains_node(*item, &parent))
      return Error{"submenu '" + item->id + "' cannot be put inside itself"};
  }
  position = std::min(position, parent.children.size());
  parent.children.insert(parent.children.begin() + static_cast<std::ptrdiff_t>(position),
                         items.begin(), items.end());
  return success();
}

// The menu's own id and text are left out; only its children become entries.
MenuTree snapshot(const MenuNode& menu) {
  MenuTree tree;
  for (const auto& child : menu.children) tree.entries.push_back(to_entry(*child));
  return tree;
}

// Searches depth first and answers the first match, never `menu` itself. The pointer does not own
// the node, so it is valid only while something else holds it.
MenuNode* find_entry(MenuNode& menu, std::string_view id) {
  for (const auto& child : menu.children) {
    if (child->id == id) return child.get();
    if (is_container(*child))
      if (MenuNode* found = find_entry(*child, id)) return found;
  }
  return nullptr;
}

}  // namespace yf::commands
