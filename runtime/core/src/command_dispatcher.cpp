/*
 * Decides whether a page may run a command and, if so, runs it with exactly one answer guaranteed
 * for a refusal or a throwing handler. `dispatch` asks `decide_call` first, and a decision without
 * a handler carries the refusal text that is sent back. Otherwise the handler gets a context with
 * the caller and the scope its permission group allows.
 */
#include <yf/command_dispatcher.hpp>

#include <exception>
#include <memory>
#include <set>
#include <utility>

namespace yf {

CallDecision decide_call(const PermissionSet& permissions, const CommandRegistry& registry,
                         const Caller& caller, std::string_view command) {
  const CommandPermission* entry = permissions.find(command);
  const CommandHandler* handler = registry.find(command);
  if (!entry && !handler) return {.refusal = not_found_text(command)};
  const bool window_granted = scope_allows(permissions.windows, caller.window_label);
  // A handler alone is not enough: the command also needs a granted permission entry, a local page
  // and a window label within the permitted scope. A registered command without an entry is
  // therefore refused as not allowed.
  if (!entry || !entry->granted || !caller.local_page || !window_granted)
    return {.refusal = not_allowed_text(command)};
  // Reached when the permission exists and is granted but nothing is registered under the name.
  if (!handler) return {.refusal = not_found_text(command)};
  // The group is the part before the first "|": "event|emit" belongs to "event".
  const PermissionGroup* group = permissions.group(command.substr(0, command.find('|')));
  return {.handler = handler, .scope = group->scope_allow};
}

std::vector<std::string> known_commands(const PermissionSet& permissions,
                                        const CommandRegistry& registry) {
  // The set merges names that appear both in the permissions and in the registry, and gives the
  // result in sorted order.
  std::set<std::string, std::less<>> names;
  for (const PermissionGroup& group : permissions.groups)
    for (const CommandPermission& command : group.commands)
      names.insert(std::string(group.name) + "|" + std::string(command.name));
  for (std::string_view name : registry.names()) names.emplace(name);
  return {names.begin(), names.end()};
}

void CommandDispatcher::dispatch(const Caller& caller, std::string_view command, const Json& args,
                                 Reply reply, PageEvents* page_events) const {
  CallDecision decision = decide_call(permissions_, registry_, caller, command);
  if (!decision.handler) {
    reply(Error{std::move(decision.refusal)});
    return;
  }
  // A handler that throws while checking its arguments may or may not have answered already;
  // the shared flag makes sure that the page hears exactly one answer.
  auto answered = std::make_shared<bool>(false);
  // Copies of `once` share this single reply as well as the flag, so a copy kept by the handler
  // still works after `dispatch` returns.
  auto shared_reply = std::make_shared<Reply>(std::move(reply));
  Reply once = [answered, shared_reply](Result<Json> result) {
    if (std::exchange(*answered, true)) return;
    (*shared_reply)(std::move(result));
  };
  CommandContext context{.app = app_,
                         .platform = platform_,
                         .caller = caller,
                         .allowed_scope = decision.scope,
                         .page_events = page_events};
  try {
    (*decision.handler)(context, args, once);
  } catch (const std::exception& e) {
    once(Error{"invalid arguments for " + std::string(command) + ": " + e.what()});
  }
}

}  // namespace yf
