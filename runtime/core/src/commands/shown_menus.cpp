// Page-built menus where the user sees them: window menu bars and tray menus are redrawn after
// every change, and the user's choices come back as actions and page events.
#include <yf/platform.hpp>

#include "builtin_state.hpp"

namespace yf::commands {
namespace {

// The event a document receives when the user chooses one of its menu items.
constexpr std::string_view kMenuEvent = "yf:menu";

std::optional<EditingCommand> editing_command(PredefinedItem item) {
  switch (item) {
    case PredefinedItem::cut:
      return EditingCommand::cut;
    case PredefinedItem::copy:
      return EditingCommand::copy;
    case PredefinedItem::paste:
      return EditingCommand::paste;
    case PredefinedItem::select_all:
      return EditingCommand::select_all;
    case PredefinedItem::undo:
      return EditingCommand::undo;
    case PredefinedItem::redo:
      return EditingCommand::redo;
    case PredefinedItem::separator:
    case PredefinedItem::quit:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

MenuActivation menu_activation(const SharedState& state, const std::shared_ptr<MenuNode>& menu,
                               CommandContext& context, std::string window_label) {
  // Weak references: the native menus that keep this function belong to the state itself.
  return
      [weak_state = std::weak_ptr<BuiltinState>(state), weak_menu = std::weak_ptr<MenuNode>(menu),
       app = &context.app, platform = &context.platform, page_events = context.page_events,
       window_label = std::move(window_label)](std::string_view entry_id) {
        // Redrawing the menus below replaces this very function where it is kept: everything it
        // needs afterwards is copied first.
        auto state = weak_state.lock();
        auto menu = weak_menu.lock();
        if (!state || !menu) return;
        App& application = *app;
        Platform& native = *platform;
        PageEvents* const sink = page_events;
        const Caller caller{.window_label = window_label};
        const std::string id(entry_id);
        MenuNode* entry = find_entry(*menu, id);
        if (!entry) return;
        if (entry->kind == MenuNodeKind::predefined) {
          if (entry->predefined == PredefinedItem::quit) {
            application.request_exit(0);
          } else if (auto command = editing_command(entry->predefined)) {
            Window* window = native.find_window(caller.window_label);
            if (WebView* view = window ? window->web_view() : nullptr)
              (void)view->run_editing_command(*command);  // nothing to tell when the page refuses
          }
          return;
        }
        if (entry->kind == MenuNodeKind::check) {
          entry->checked = !entry->checked;
          CommandContext refresh_context{.app = application,
                                         .platform = native,
                                         .caller = caller,
                                         .allowed_scope = {},
                                         .page_events = sink};
          refresh_shown_menus(state, refresh_context);
        }
        if (sink) sink->deliver(entry->owner.document, kMenuEvent, Json{{"id", entry->id}});
      };
}

void refresh_shown_menus(const SharedState& state, CommandContext& context) {
  for (Window* window : context.platform.windows()) {
    const std::string label(window->label());
    auto own = state->window_menus.find(label);
    const std::shared_ptr<MenuNode>& menu =
        own != state->window_menus.end() ? own->second : state->app_menu;
    if (!menu) continue;
    // A window that cannot show its menu keeps the old one; the next change tries again.
    (void)window->set_menu(snapshot(*menu), menu_activation(state, menu, context, label));
  }
  for (const auto& [id, rid] : state->trays_by_id) {
    auto tray = state->resources.get<TrayResource>(rid);
    if (!tray || !(*tray)->menu) continue;
    (void)(*tray)->icon->set_menu(
        snapshot(*(*tray)->menu),
        menu_activation(state, (*tray)->menu, context, context.caller.window_label));
  }
}

}  // namespace yf::commands
