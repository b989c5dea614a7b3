// Native Win32 menus drawn from the core's menu trees, and the entry ids behind their command
// numbers.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <yf/menu_tree.hpp>
#include <yf/result.hpp>

#include "support/unique_handle.hpp"

namespace yf::windows_layer {

struct NativeMenu {
  UniqueMenu menu;
  std::vector<std::string> ids;  // command number n belongs to ids[n - 1]

  // The entry id behind a command number; nothing for 0 (no choice) or a number not ours.
  std::optional<std::string_view> entry(UINT command) const;
};

enum class MenuKind { bar, popup };

// Icons of icon entries are not drawn, nor accelerators; their text is.
Result<NativeMenu> build_native_menu(const MenuTree& tree, MenuKind kind);

}  // namespace yf::windows_layer
