// Native GTK menus drawn from menu snapshots, and context menus popped up in a window.
#pragma once

#include <gtk/gtk.h>

#include <yf/desktop.hpp>

namespace yf::linux_layer {

// Fills `shell` (a GtkMenu or GtkMenuBar) with the entries of `menu`. Choosing an entry calls
// `on_activate` from an idle callback, once GTK has finished with the menu. With an accelerator
// group the entries' shortcuts work too; without one they are only shown.
void fill_menu_shell(GtkMenuShell* shell, const MenuTree& menu, const MenuActivation& on_activate,
                     GtkAccelGroup* accelerators);

class GtkContextMenus final : public ContextMenus {
 public:
  Result<void> popup(const MenuTree& menu, Window& window, std::optional<PhysicalPosition> position,
                     MenuActivation on_activate) override;
};

}  // namespace yf::linux_layer
