/*
 * Builds GTK menus from a menu description and reports the user's choice by the entry's id.
 * fill_menu_shell() wraps the callback once, then fill() walks the entries, makes each widget with
 * new_item() and calls itself for submenus. A chosen item does not call back directly:
 * on_item_activated() queues an idle callback that does. popup() uses the same path for a context
 * menu and returns as soon as the menu is up, before anything has been chosen.
 */
#include "window/menus.hpp"

#include <memory>
#include <string>

#include "desktop/images.hpp"
#include "window/window.hpp"

namespace yf::linux_layer {
namespace {

// What one native item needs to report the user's choice; freed with the item.
struct EntryActivation {
  // One callback object is shared by the items of a menu and by calls still queued, so it lives as
  // long as the last of them needs it.
  std::shared_ptr<const MenuActivation> on_activate;
  std::string id;
};

// The queued call gets its own copy of the entry. The item, and the data attached to it, may be
// destroyed before the idle callback runs, for example when a popup closes.
void on_item_activated(GtkMenuItem*, gpointer data) {
  const auto* entry = static_cast<const EntryActivation*>(data);
  // The core may redraw this very menu in reply; that must wait until GTK has left the signal.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer pending) -> gboolean {
        const auto* call = static_cast<const EntryActivation*>(pending);
        // An empty std::function would throw when called, so a menu without a callback just
        // ignores the choice.
        if (*call->on_activate) (*call->on_activate)(call->id);
        return G_SOURCE_REMOVE;
      },
      std::make_unique<EntryActivation>(*entry).release(),
      [](gpointer pending) {
        std::unique_ptr<EntryActivation>(static_cast<EntryActivation*>(pending));
      });
}

GdkModifierType modifiers_of(const Accelerator& accelerator) {
  int modifiers = 0;
  if (accelerator.control) modifiers |= GDK_CONTROL_MASK;
  if (accelerator.shift) modifiers |= GDK_SHIFT_MASK;
  if (accelerator.alt) modifiers |= GDK_MOD1_MASK;
  if (accelerator.super) modifiers |= GDK_SUPER_MASK;
  return static_cast<GdkModifierType>(modifiers);
}

guint keyval_of(const Accelerator& accelerator) {
  // Lowercasing makes "N" and "n" the same key. Shift is not read from the letter's case: it comes
  // only from the accelerator's flag, through modifiers_of().
  return gdk_keyval_to_lower(gdk_keyval_from_name(accelerator.key.c_str()));
}

GtkWidget* new_item(const MenuEntry& entry) {
  switch (entry.kind) {
    case MenuEntryKind::separator:
      return gtk_separator_menu_item_new();
    case MenuEntryKind::check: {
      GtkWidget* item = gtk_check_menu_item_new_with_label(entry.text.c_str());
      // Changing the check state emits "activate". It is set here, before fill() connects its
      // handler, so drawing a checked entry is not reported as a choice by the user.
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), entry.checked);
      return item;
    }
    case MenuEntryKind::icon: {
      // An image beside the label, as GtkImageMenuItem did before it was deprecated.
      GtkWidget* item = gtk_menu_item_new();
      GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
      if (entry.icon) {
        if (auto pixbuf = to_pixbuf(*entry.icon)) {
          // Whatever its original size, the picture is scaled to 16 by 16 to fit beside the text.
          // An entry whose icon is absent or cannot be converted keeps its label and goes without
          // a picture.
          auto scaled = adopt(gdk_pixbuf_scale_simple(pixbuf.get(), 16, 16, GDK_INTERP_BILINEAR));
          gtk_container_add(GTK_CONTAINER(box), gtk_image_new_from_pixbuf(scaled.get()));
        }
      }
      GtkWidget* label = gtk_accel_label_new(entry.text.c_str());
      gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
      // The accelerator label sits inside a box, not directly in the item, so it has to be told
      // which widget's shortcut to display.
      gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label), item);
      gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
      gtk_container_add(GTK_CONTAINER(item), box);
      return item;
    }
    case MenuEntryKind::item:
    case MenuEntryKind::submenu:
      return gtk_menu_item_new_with_label(entry.text.c_str());
  }
  // Reached only if kind holds a value outside the enumerators, which then shows as a plain item.
  return gtk_menu_item_new_with_label(entry.text.c_str());
}

// Finds the label that can display a shortcut. In items made with a label it is the direct child;
// in icon items it lies one level down, in the box beside the picture. Other items, such as
// separators, give null.
GtkAccelLabel* accel_label_of(GtkWidget* item) {
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(item));
  if (GTK_IS_ACCEL_LABEL(child)) return GTK_ACCEL_LABEL(child);
  if (GTK_IS_BOX(child)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(child));
    GtkAccelLabel* found = nullptr;
    for (GList* it = children; it; it = it->next)
      if (GTK_IS_ACCEL_LABEL(it->data)) found = GTK_ACCEL_LABEL(it->data);
    // Frees only the list, which belongs to the caller; the widgets in it still belong to the box.
    g_list_free(children);
    return found;
  }
  return nullptr;
}

void fill(GtkMenuShell* shell, const std::vector<MenuEntry>& entries,
          const std::shared_ptr<const MenuActivation>& on_activate, GtkAccelGroup* accelerators) {
  for (const MenuEntry& entry : entries) {
    GtkWidget* item = new_item(entry);
    gtk_widget_set_sensitive(item, entry.enabled);
    // A submenu's own item gets no handler and no shortcut, since choosing it merely opens the
    // children. The children share the callback and the accelerator group of the top menu.
    if (entry.kind == MenuEntryKind::submenu) {
      GtkWidget* submenu = gtk_menu_new();
      if (accelerators) gtk_menu_set_accel_group(GTK_MENU(submenu), accelerators);
      fill(GTK_MENU_SHELL(submenu), entry.children, on_activate, accelerators);
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
    } else if (entry.kind != MenuEntryKind::separator) {
      if (entry.accelerator) {
        const guint key = keyval_of(*entry.accelerator);
        const GdkModifierType modifiers = modifiers_of(*entry.accelerator);
        // Adding the accelerator to the group makes the key work and shows it in the label.
        // Without a group, as in a context menu, the shortcut is only written on the label.
        if (accelerators && key != 0)
          gtk_widget_add_accelerator(item, "activate", accelerators, key, modifiers,
                                     GTK_ACCEL_VISIBLE);
        else if (GtkAccelLabel* label = accel_label_of(item))
          gtk_accel_label_set_accel(label, key, modifiers);
      }
      g_signal_connect_data(
          item, "activate", G_CALLBACK(on_item_activated),
          std::make_unique<EntryActivation>(on_activate, entry.id).release(),
          [](gpointer data, GClosure*) {
            // GTK runs this when the handler is disconnected or the item is destroyed, which gives
            // back the ownership released above.
            std::unique_ptr<EntryActivation>(static_cast<EntryActivation*>(data));
          },
          GConnectFlags{});
    }
    gtk_menu_shell_append(shell, item);
  }
}

struct GdkEventFree {
  void operator()(GdkEvent* event) const { gdk_event_free(event); }
};
using GdkEventPtr = std::unique_ptr<GdkEvent, GdkEventFree>;

// The event a menu opens for: GTK takes the pointer it grabs from it. A page's call comes with no
// event of the user's under way, so it gets a press of the window's pointer made now.
GdkEventPtr trigger_event(GtkWidget* toplevel, GdkWindow* surface) {
  // GTK hands out a copy of the current event, which the caller must free. GdkEventPtr does so, as
  // it does for the event made below.
  if (GdkEvent* current = gtk_get_current_event()) return GdkEventPtr(current);
  GdkEventPtr made(gdk_event_new(GDK_BUTTON_PRESS));
  made->button.window = GDK_WINDOW(g_object_ref(surface));  // the event's own reference
  made->button.time = GDK_CURRENT_TIME;
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(toplevel));
  if (GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr)
    gdk_event_set_device(made.get(), pointer);
  return made;
}

}  // namespace

void fill_menu_shell(GtkMenuShell* shell, const MenuTree& menu, const MenuActivation& on_activate,
                     GtkAccelGroup* accelerators) {
  // The callback is copied to the heap once here, so the items do not depend on the caller's
  // reference after this returns.
  fill(shell, menu.entries, std::make_shared<const MenuActivation>(on_activate), accelerators);
  gtk_widget_show_all(GTK_WIDGET(shell));
}

Result<void> GtkContextMenus::popup(const MenuTree& menu, Window& window,
                                    std::optional<PhysicalPosition> position,
                                    MenuActivation on_activate) {
  auto* native = dynamic_cast<GtkAppWindow*>(&window);
  if (!native || !native->gtk_window()) return Error{"the window is gone"};
  GtkWidget* toplevel = GTK_WIDGET(native->gtk_window());
  GdkWindow* surface = gtk_widget_get_window(toplevel);
  // A menu needs a realized GDK window to be placed against, and that is null until the toplevel
  // has been realized.
  if (!surface || !gtk_widget_get_visible(toplevel)) return Error{"the window is not shown"};
  if (menu.entries.empty()) return Error{"the menu has no items"};

  GtkWidget* popup = gtk_menu_new();
  // No accelerator group is passed: the popup shows its shortcuts without claiming the keys for
  // its short life.
  fill_menu_shell(GTK_MENU_SHELL(popup), menu, on_activate, nullptr);
  gtk_menu_attach_to_widget(GTK_MENU(popup), toplevel, nullptr);
  // The menu goes once it closes; an idle lets a chosen item's signal finish first.
  g_signal_connect(popup, "deactivate", G_CALLBACK(+[](GtkMenuShell* shell, gpointer) {
                     g_idle_add(
                         [](gpointer widget) -> gboolean {
                           gtk_widget_destroy(GTK_WIDGET(widget));
                           return G_SOURCE_REMOVE;
                         },
                         shell);
                   }),
                   nullptr);
  const GdkEventPtr trigger = trigger_event(toplevel, surface);
  if (position) {
    const gint scale = gtk_widget_get_scale_factor(toplevel);
    // The position comes in physical pixels and GDK wants logical ones, relative to the window. At
    // scale 2, (300, 150) becomes (150, 75). The one-pixel rectangle, with north-west on both
    // sides, puts the menu's top left corner at that point.
    const GdkRectangle at{position->x / scale, position->y / scale, 1, 1};
    gtk_menu_popup_at_rect(GTK_MENU(popup), surface, &at, GDK_GRAVITY_NORTH_WEST,
                           GDK_GRAVITY_NORTH_WEST, trigger.get());
  } else {
    gtk_menu_popup_at_pointer(GTK_MENU(popup), trigger.get());
  }
  // The popup calls return nothing, so visibility is the sign of success. A menu that never opened
  // will not emit "deactivate", so it has to be destroyed here.
  if (!gtk_widget_get_visible(popup)) {
    gtk_widget_destroy(popup);
    return Error{"the menu could not be shown (another menu may hold the pointer)"};
  }
  return success();
}

}  // namespace yf::linux_layer
