// webview|…: the web views of the windows, their geometry and the inspector toggle. Commands
// take an optional "label" of the web view; without it the caller's own is meant.
#include <utility>

#include <yf/platform.hpp>

#include "arguments.hpp"
#include "builtin_state.hpp"
#include "json_shapes.hpp"

namespace yf::commands {
namespace {

// Searches the web views of the platform's windows by their own labels, not by the labels of the
// windows, and returns the first match. Windows without a web view are skipped. The pointer is
// borrowed from its window and is used within the one command.
Result<WebView*> target_web_view(CommandContext& context, const Json& args) {
  auto label = maybe<std::string>(args, "label");
  if (!label) return label.error();
  // The caller is known by its window label, so the default finds a web view that carries the same
  // label as its window. An empty string counts as a given label and does not fall back.
  const std::string wanted = label->value_or(context.caller.window_label);
  for (Window* window : context.platform.windows()) {
    WebView* view = window->web_view();
    if (view && view->label() == wanted) return view;
  }
  return Error{"no web view labelled '" + wanted + "'"};
}

}  // namespace

Result<void> register_webview_commands(CommandRegistry& registry, SharedState) {
  const std::pair<std::string_view, ImmediateHandler> commands[] = {
      {"list",
       [](CommandContext& context, const Json&) -> Result<Json> {
         Json views = Json::array();
         // Windows without a web view are left out, so the list can be shorter than the list of
         // windows, and it is an empty array when there are none.
         for (Window* window : context.platform.windows())
           if (WebView* view = window->web_view())
             views.push_back({{"label", std::string(view->label())},
                              {"window_label", std::string(window->label())}});
         return views;
       }},
      {"position",
       [](CommandContext& context, const Json& args) -> Result<Json> {
         auto view = target_web_view(context, args);
         if (!view) return view.error();
         auto position = (*view)->position();
         if (!position) return position.error();
         return to_json(*position);
       }},
      {"size",
       [](CommandContext& context, const Json& args) -> Result<Json> {
         auto view = target_web_view(context, args);
         if (!view) return view.error();
         auto size = (*view)->size();
         if (!size) return size.error();
         return to_json(*size);
       }},
      {"toggle_inspector",
       [](CommandContext& context, const Json& args) -> Result<Json> {
         auto view = target_web_view(context, args);
         if (!view) return view.error();
         // The answer is null on success and does not tell whether the inspector is now open.
         if (auto toggled = (*view)->toggle_inspector(); !toggled) return toggled.error();
         return Json();
       }},
  };
  for (const auto& [name, handler] : commands)
    if (auto added = add_command(registry, "webview", name, handler); !added) return added;
  return success();
}

}  // namespace yf::commands
