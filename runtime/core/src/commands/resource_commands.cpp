// resources|close: a page releases a native object it holds.
#include <utility>
#include <variant>

#include "arguments.hpp"
#include "builtin_state.hpp"

namespace yf::commands {

Result<void> register_resource_commands(CommandRegistry& registry, SharedState state) {
  return add_command(
      registry, "resources", "close", [state](CommandContext&, const Json& args) -> Result<Json> {
        auto rid = required<std::uint32_t>(args, "rid");
        if (!rid) return rid.error();
        auto removed = state->resources.remove(*rid);
        if (!removed) return removed.error();
        // A released tray icon leaves the notification area at once.
        if (auto* tray = std::get_if<std::shared_ptr<TrayResource>>(&removed.value()))
          state->trays_by_id.erase((*tray)->id);
        return Json();
      });
}

}  // namespace yf::commands
