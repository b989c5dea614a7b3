// resources|close: a page releases a native object it holds. What a document still holds when it
// goes is released for it.
#include <utility>
#include <variant>

#include "arguments.hpp"
#include "builtin_state.hpp"

namespace yf::commands {

namespace {

void forget_tray(BuiltinState& state, const ResourceTable::Entry& entry) {
  // A released tray icon leaves the notification area at once.
  if (auto* tray = std::get_if<std::shared_ptr<TrayResource>>(&entry))
    state.trays_by_id.erase((*tray)->id);
}

}  // namespace

void release_page(BuiltinState& state, DocumentId document) {
  for (const auto& entry : state.resources.remove_owned_by(document)) forget_tray(state, entry);
  state.events.forget(document);
  const auto set_by_it = [document](const std::shared_ptr<MenuNode>& menu) {
    return menu && menu->owner.document == document;
  };
  std::erase_if(state.window_menus, [&](const auto& shown) { return set_by_it(shown.second); });
  if (set_by_it(state.app_menu)) state.app_menu.reset();
}

Result<void> register_resource_commands(CommandRegistry& registry, SharedState state) {
  return add_command(registry, "resources", "close",
                     [state](CommandContext&, const Json& args) -> Result<Json> {
                       auto rid = required<std::uint32_t>(args, "rid");
                       if (!rid) return rid.error();
                       auto removed = state->resources.remove(*rid);
                       if (!removed) return removed.error();
                       forget_tray(*state, removed.value());
                       return Json();
                     });
}

}  // namespace yf::commands
