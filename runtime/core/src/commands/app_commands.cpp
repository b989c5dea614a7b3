// app|…: what the application is, and listeners of application-level events.
#include <utility>

#include <yf/app.hpp>

#include "arguments.hpp"
#include "builtin_state.hpp"

namespace yf::commands {
namespace {

// Version of the application shell (the runtime in this repository).
constexpr std::string_view kShellVersion = "0.1.1";

// Application-level events travel under this prefix, apart from the pages' own events.
std::string app_event(std::string_view name) {
  return "app:" + std::string(name);
}

}  // namespace

Result<void> register_app_commands(CommandRegistry& registry, SharedState state) {
  const std::pair<std::string_view, ImmediateHandler> commands[] = {
      {"name",
       [](CommandContext& c, const Json&) -> Result<Json> {
         return Json(std::string(c.app.config().product_name));
       }},
      {"version",
       [](CommandContext& c, const Json&) -> Result<Json> {
         return Json(std::string(c.app.config().version));
       }},
      {"identifier",
       [](CommandContext& c, const Json&) -> Result<Json> {
         return Json(std::string(c.app.config().identifier));
       }},
      {"shell_version",
       [](CommandContext&, const Json&) -> Result<Json> {
         return Json(std::string(kShellVersion));
       }},
      // Nothing: the client runs from a build tree or an installation without a package record.
      {"installer_kind", [](CommandContext&, const Json&) -> Result<Json> { return Json(); }},
      {"supports_multiple_windows",
       [](CommandContext&, const Json&) -> Result<Json> { return Json(true); }},
      {"register_listener",
       [state](CommandContext& context, const Json& args) -> Result<Json> {
         auto event = required<std::string>(args, "event");
         if (!event) return event.error();
         if (auto valid = check_event_name(*event); !valid) return valid.error();
         const PageRef page = PageRef::of(context.caller);
         return Json(state->events.listen(app_event(*event), page));
       }},
      {"remove_listener",
       [state](CommandContext& context, const Json& args) -> Result<Json> {
         auto event = required<std::string>(args, "event");
         if (!event) return event.error();
         auto id = required<std::uint32_t>(args, "id");
         if (!id) return id.error();
         if (auto removed =
                 state->events.unlisten(app_event(*event), *id, PageRef::of(context.caller));
             !removed)
           return removed.error();
         return Json();
       }},
  };
  for (const auto& [name, handler] : commands)
    if (auto added = add_command(registry, "app", name, handler); !added) return added;
  return success();
}

}  // namespace yf::commands
