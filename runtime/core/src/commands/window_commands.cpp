// window|…: read-only queries of a window and the maximise toggle. Every command takes an
// optional "label"; without it the caller's own window is meant.
#include <array>
#include <utility>

#include <yf/platform.hpp>

#include "arguments.hpp"
#include "builtin_state.hpp"
#include "json_shapes.hpp"
#include "target_window.hpp"

namespace yf::commands {
namespace {

// A handler that finds the window and answers what `query` reads from it.
template <typename Query>
ImmediateHandler on_window(Query query) {
  // The handler keeps its own copy of the query, so it can outlive this call. The query runs only
  // after the label has been resolved, so it may rely on a real window; a failed lookup is
  // answered with the error from target_window.
  return [query](CommandContext& context, const Json& args) -> Result<Json> {
    auto target = target_window(context, args, "label");
    if (!target) return target.error();
    return query(context, *target->window);
  };
}

// Turns a typed platform answer into a command answer. The overload of to_json is picked by T, so
// this serves positions, sizes and monitors alike; an error passes through unchanged. Numbers,
// texts and booleans are wrapped in Json by hand in their own handlers.
template <typename T>
Result<Json> as_json(Result<T> value) {
  if (!value) return value.error();
  return to_json(*value);
}

// Each row becomes one command that answers a boolean. The registration loop below reads this
// table, so another yes-or-no query needs only a row here and a larger array size.
constexpr std::array<std::pair<std::string_view, WindowState>, 12> kStateQueries{{
    {"is_fullscreen", WindowState::fullscreen},
    {"is_minimized", WindowState::minimized},
    {"is_maximized", WindowState::maximized},
    {"is_focused", WindowState::focused},
    {"is_decorated", WindowState::decorated},
    {"is_resizable", WindowState::resizable},
    {"is_maximizable", WindowState::maximizable},
    {"is_minimizable", WindowState::minimizable},
    {"is_closable", WindowState::closable},
    {"is_visible", WindowState::visible},
    {"is_enabled", WindowState::enabled},
    {"is_always_on_top", WindowState::always_on_top},
}};

// The text is put in front of a fixed ending, so it has to read as the subject of the sentence:
// "the scene name" gives "the scene name is not supported on this platform". The command still
// exists, so a page gets this error as its answer.
Result<Json> not_supported(std::string_view what) {
  return Error{std::string(what) + " is not supported on this platform"};
}

}  // namespace

Result<void> register_window_commands(CommandRegistry& registry, SharedState) {
  // The handlers are first collected in one list, so that the written-out commands and those made
  // from the table go through the same registration loop at the end.
  std::vector<std::pair<std::string_view, ImmediateHandler>> commands = {
      {"list",
       [](CommandContext& context, const Json&) -> Result<Json> {
         // Lists the labels of all the platform's windows, so it is not wrapped in on_window and
         // reads no "label" argument. Without windows the answer is an empty list.
         Json labels = Json::array();
         for (Window* window : context.platform.windows())
           labels.push_back(std::string(window->label()));
         return labels;
       }},
      {"scale_factor", on_window([](CommandContext&, Window& window) -> Result<Json> {
         auto factor = window.scale_factor();
         if (!factor) return factor.error();
         return Json(*factor);
       })},
      {"inner_position",
       on_window([](CommandContext&, Window& window) { return as_json(window.inner_position()); })},
      {"outer_position",
       on_window([](CommandContext&, Window& window) { return as_json(window.outer_position()); })},
      {"inner_size",
       on_window([](CommandContext&, Window& window) { return as_json(window.inner_size()); })},
      {"outer_size",
       on_window([](CommandContext&, Window& window) { return as_json(window.outer_size()); })},
      {"title", on_window([](CommandContext&, Window& window) -> Result<Json> {
         auto title = window.title();
         if (!title) return title.error();
         return Json(*title);
       })},
      {"theme", on_window([](CommandContext&, Window& window) -> Result<Json> {
         auto theme = window.theme();
         if (!theme) return theme.error();
         // Dark is the only theme tested for; whatever else the window reports is answered as
         // "light".
         return Json(*theme == Theme::dark ? "dark" : "light");
       })},
      {"current_monitor", on_window([](CommandContext&, Window& window) {
         return as_json(window.current_monitor());
       })},
      {"primary_monitor",
       [](CommandContext& context, const Json&) {
         return as_json(context.platform.displays().primary_monitor());
       }},
      {"monitor_from_point",
       [](CommandContext& context, const Json& args) -> Result<Json> {
         // Both coordinates are required and read as 32-bit integers before the displays are
         // asked, so a bad argument is reported first.
         auto x = required<std::int32_t>(args, "x");
         if (!x) return x.error();
         auto y = required<std::int32_t>(args, "y");
         if (!y) return y.error();
         auto monitors = context.platform.displays().monitors();
         if (!monitors) return monitors.error();
         // The first monitor in the platform's order that contains the point wins. A point outside
         // every monitor is no error: the loop ends and the answer is null.
         for (const Monitor& monitor : *monitors)
           if (monitor.contains({*x, *y})) return to_json(monitor);
         return Json();
       }},
      {"available_monitors",
       [](CommandContext& context, const Json&) -> Result<Json> {
         auto monitors = context.platform.displays().monitors();
         if (!monitors) return monitors.error();
         Json list = Json::array();
         for (const Monitor& monitor : *monitors) list.push_back(to_json(monitor));
         return list;
       }},
      {"cursor_position",
       [](CommandContext& context, const Json&) {
         return as_json(context.platform.displays().cursor_position());
       }},
      {"activity_name",
       [](CommandContext&, const Json&) { return not_supported("the activity name"); }},
      {"scene_name", [](CommandContext&, const Json&) { return not_supported("the scene name"); }},
      {"toggle_maximize", on_window([](CommandContext&, Window& window) -> Result<Json> {
         // The toggle answers null on success and does not tell the new state; a page that needs
         // it asks is_maximized.
         if (auto toggled = window.toggle_maximize(); !toggled) return toggled.error();
         return Json();
       })},
  };
  for (const auto& [name, state] : kStateQueries) {
    // The state is captured by value because the handler runs long after this loop has moved on.
    commands.emplace_back(name, on_window([state](CommandContext&, Window& window) -> Result<Json> {
                            auto answer = window.is(state);
                            if (!answer) return answer.error();
                            return Json(*answer);
                          }));
  }
  // Registration stops at the first command that cannot be added and hands that error to the
  // caller; the names before it have been passed to the registry by then.
  for (const auto& [name, handler] : commands)
    if (auto added = add_command(registry, "window", name, handler); !added) return added;
  return success();
}

}  // namespace yf::commands
