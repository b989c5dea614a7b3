// event|…: events between pages and native code. A page listens by name; emitted events reach
// every listening document once, or only the documents of one target window.
#include <utility>

#include "arguments.hpp"
#include "builtin_state.hpp"

namespace yf::commands {
namespace {

// Reads the "event" field and checks its characters, so the four commands here reject a missing or
// malformed name in the same way.
Result<std::string> event_name(const Json& args) {
  auto event = required<std::string>(args, "event");
  if (!event) return event;
  if (auto valid = check_event_name(*event); !valid) return valid.error();
  return event;
}

// The payload is optional: without the field, listeners receive null, just as if null had been
// sent.
Json payload_of(const Json& args) {
  return args.is_object() && args.contains("payload") ? args.at("payload") : Json();
}

}  // namespace

Result<void> register_event_commands(CommandRegistry& registry, SharedState state) {
  const std::pair<std::string_view, ImmediateHandler> commands[] = {
      {"emit",
       [state](CommandContext& context, const Json& args) -> Result<Json> {
         auto event = event_name(args);
         if (!event) return event.error();
         // With no target, the event goes to every document listening for this name, the sender's
         // included if it listens. The command succeeds even when nobody does.
         state->events.emit(context.page_events, *event, payload_of(args));
         return Json();
       }},
      {"emit_to",
       [state](CommandContext& context, const Json& args) -> Result<Json> {
         auto target = required<std::string>(args, "target");
         if (!target) return target.error();
         auto event = event_name(args);
         if (!event) return event.error();
         // The target is compared with the window label stored with each listener. A label that
         // matches none delivers nothing and is not an error.
         state->events.emit(context.page_events, *event, payload_of(args), *target);
         return Json();
       }},
      {"listen",
       [state](CommandContext& context, const Json& args) -> Result<Json> {
         auto event = event_name(args);
         if (!event) return event.error();
         const PageRef page = PageRef::of(context.caller);
         // The page gets the listener's number back and must keep it, as "unlisten" needs it
         // together with the event name. Listening twice gives two numbers, though each emit still
         // reaches the document once.
         return Json(state->events.listen(std::move(event).value(), page));
       }},
      {"unlisten",
       [state](CommandContext& context, const Json& args) -> Result<Json> {
         auto event = event_name(args);
         if (!event) return event.error();
         auto id = required<std::uint32_t>(args, "id");
         if (!id) return id.error();
         // Removal needs the number, the event name and the calling document to match, so a page
         // cannot remove a listener of another document.
         if (auto removed = state->events.unlisten(*event, *id, PageRef::of(context.caller));
             !removed)
           return removed.error();
         return Json();
       }},
  };
  // The names above are registered with the group in front, as in "event|emit_to". The first
  // failure ends the loop and is passed on.
  for (const auto& [name, handler] : commands)
    if (auto added = add_command(registry, "event", name, handler); !added) return added;
  return success();
}

}  // namespace yf::commands
