/*
 * Registers the built-in command groups and provides the wrapper they use for handlers that answer
 * at once. One state object is created per call and shared by the groups and by the page-gone
 * handler, so what a document acquired through one command can be released when it goes.
 */
#include <yf/builtin_commands.hpp>

#include <exception>

#include <yf/platform.hpp>

#include "arguments.hpp"
#include "builtin_state.hpp"

namespace yf {

Result<void> register_builtin_commands(CommandRegistry& registry) {
  auto state = std::make_shared<commands::BuiltinState>();
  using Register = Result<void> (*)(CommandRegistry&, commands::SharedState);
  constexpr Register kGroups[] = {
      commands::register_path_commands,   commands::register_event_commands,
      commands::register_window_commands, commands::register_webview_commands,
      commands::register_app_commands,    commands::register_resource_commands,
      commands::register_image_commands,  commands::register_menu_commands,
      commands::register_tray_commands,
  };
  // Stops at the first group that fails. Commands added before that stay in the registry, and the
  // page-gone handler is not installed.
  for (Register group : kGroups)
    if (auto added = group(registry, state); !added) return added;
  registry.on_page_gone([state](DocumentId document) { commands::release_page(*state, document); });
  return success();
}

namespace commands {

// Adapts a handler that returns its result to the registry's form, which answers through `reply`.
// Failed checks, returned errors and caught exceptions all reach the page as an error answer.
Result<void> add_command(CommandRegistry& registry, std::string_view group, std::string_view name,
                         ImmediateHandler handler) {
  return registry.add(
      std::string(group) + "|" + std::string(name),
      [handler = std::move(handler)](CommandContext& context, const Json& args, Reply reply) {
        if (auto checked = expect_object(args); !checked) {
          reply(checked.error());
          return;
        }
        // The JSON library reports misuse by throwing; nothing may escape into the
        // platform's callbacks.
        try {
          reply(handler(context, args));
        } catch (const std::exception& failure) {
          reply(Error{std::string("the command failed: ") + failure.what()});
        }
      });
}

}  // namespace commands
}  // namespace yf
