#include "window/native_menu.hpp"

#include "support/wide_text.hpp"

namespace yf::windows_layer {
namespace {

Result<void> append_entries(HMENU menu, const std::vector<MenuEntry>& entries,
                            std::vector<std::string>& ids) {
  for (const MenuEntry& entry : entries) {
    // No accelerator beside the text: the page has the keyboard, and the engine keeps the keys
    // it is given, so a shortcut shown here would do nothing.
    const std::wstring wide = widen(entry.text);
    UINT flags = MF_STRING | (entry.enabled ? MF_ENABLED : MF_GRAYED);
    BOOL added = FALSE;
    switch (entry.kind) {
      case MenuEntryKind::separator:
        added = AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        break;
      case MenuEntryKind::submenu: {
        UniqueMenu submenu(CreatePopupMenu());
        if (!submenu) return Error{"cannot create a submenu: " + system_message(GetLastError())};
        if (auto filled = append_entries(submenu.get(), entry.children, ids); !filled)
          return filled;
        added = AppendMenuW(menu, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(submenu.get()),
                            wide.c_str());
        // Once appended, the parent menu owns the submenu and destroys it with itself.
        if (added) submenu.release();
        break;
      }
      case MenuEntryKind::check:
        if (entry.checked) flags |= MF_CHECKED;
        [[fallthrough]];
      case MenuEntryKind::item:
      case MenuEntryKind::icon:
        ids.push_back(entry.id);
        added = AppendMenuW(menu, flags, ids.size(), wide.c_str());
        break;
    }
    if (!added)
      return Error{"cannot add the menu entry '" + entry.id +
                   "': " + system_message(GetLastError())};
  }
  return success();
}

}  // namespace

std::optional<std::string_view> NativeMenu::entry(UINT command) const {
  if (command == 0 || command > ids.size()) return std::nullopt;
  return ids[command - 1];
}

Result<NativeMenu> build_native_menu(const MenuTree& tree, MenuKind kind) {
  NativeMenu native;
  native.menu.reset(kind == MenuKind::bar ? CreateMenu() : CreatePopupMenu());
  if (!native.menu) return Error{"cannot create a menu: " + system_message(GetLastError())};
  if (auto filled = append_entries(native.menu.get(), tree.entries, native.ids); !filled)
    return filled.error();
  return native;
}

}  // namespace yf::windows_layer
