// tray|…: tray icons that pages create, held by handle and found by id. Removing one (by id or
// by releasing its handle) takes it out of the notification area at once.
#include <utility>

#include <yf/platform.hpp>

#include "arguments.hpp"
#include "builtin_state.hpp"

namespace yf::commands {
namespace {

using TrayPtr = std::shared_ptr<TrayResource>;

// The table checks the type as well as the number, so the handle of an image or a menu is refused
// with an error that names what it is.
Result<TrayPtr> tray_argument(const BuiltinState& state, const Json& args) {
  auto rid = required<std::uint32_t>(args, "rid");
  if (!rid) return rid.error();
  return state.resources.get<TrayResource>(*rid);
}

// A missing field and a null both clear the icon. Callers for which a missing field means "leave
// it alone" must test for it first, as create_tray does.
Result<void> apply_icon(BuiltinState& state, Platform& platform, TrayResource& tray,
                        const Json& args, std::string_view field) {
  if (!args.contains(field) || args.at(field).is_null()) return tray.icon->set_icon(std::nullopt);
  auto icon =
      image_argument(state, platform, args.at(field), "argument '" + std::string(field) + "'");
  if (!icon) return icon.error();
  return tray.icon->set_icon(std::move(icon).value());
}

// A missing or null 'menu' takes the menu away. Otherwise the handle must belong to a menu or
// submenu; a plain item is refused before the tray is touched.
Result<void> apply_menu(const SharedState& state, CommandContext& context, TrayResource& tray,
                        const Json& args) {
  if (!args.contains("menu") || args.at("menu").is_null()) {
    tray.menu.reset();
    return tray.icon->set_menu(std::nullopt, {});
  }
  auto rid = convert<std::uint32_t>(args.at("menu"), "argument 'menu'");
  if (!rid) return rid.error();
  auto menu = state->resources.get<MenuNode>(*rid);
  if (!menu) return menu.error();
  if (!is_container(**menu)) return Error{"argument 'menu' must be a menu or submenu"};
  // The tray has to hold the menu itself: the activation function below keeps a weak reference, so
  // this one keeps choices working after the page closes the menu's handle. refresh_shown_menus
  // also redraws from this field.
  tray.menu = *menu;
  // The platform gets a snapshot, so later changes to the menu show up only after another
  // set_menu. The caller's window label decides which web view receives editing entries such as
  // copy.
  return tray.icon->set_menu(snapshot(**menu),
                             menu_activation(state, *menu, context, context.caller.window_label));
}

// Runs `apply` even when the argument is absent, then with nullopt, so each caller chooses what
// absence means: a default flag or a cleared text. A value of the wrong type fails before `apply`
// is called.
template <typename T>
Result<void> apply_optional(const Json& args, std::string_view field,
                            const std::function<Result<void>(std::optional<T>)>& apply) {
  auto value = maybe<T>(args, field);
  if (!value) return value.error();
  return apply(std::move(value).value());
}

// A handler that changes one tray icon.
using Change = std::function<Result<void>(CommandContext&, TrayResource&, const Json&)>;
// Wraps a change in the steps the setters share: find the tray by its "rid", run the change,
// answer null. The local shared pointer keeps the tray alive while the change runs.
ImmediateHandler changing(SharedState state, Change change) {
  return [state, change](CommandContext& context, const Json& args) -> Result<Json> {
    auto tray = tray_argument(*state, args);
    if (!tray) return tray.error();
    if (auto changed = change(context, **tray, args); !changed) return changed.error();
    return Json();
  };
}

// Builds a setter for an optional text; leaving the argument out passes nullopt to the icon. The
// handler keeps `field` as a view, so it must refer to text that outlives the registry, such as a
// literal.
ImmediateHandler text_setter(SharedState state, std::string_view field,
                             Result<void> (PageTrayIcon::*setter)(std::optional<std::string>)) {
  return changing(state, [field, setter](CommandContext&, TrayResource& tray, const Json& args) {
    return apply_optional<std::string>(args, field, [&](std::optional<std::string> text) {
      return (tray.icon.get()->*setter)(std::move(text));
    });
  });
}

// Unlike text_setter, this requires its argument: a missing flag is an error and the icon is not
// called. `field` must outlive the handler here too.
ImmediateHandler flag_setter(SharedState state, std::string_view field,
                             Result<void> (PageTrayIcon::*setter)(bool)) {
  return changing(state, [field, setter](CommandContext&, TrayResource& tray, const Json& args) {
    auto flag = required<bool>(args, field);
    if (!flag) return Result<void>(flag.error());
    return (tray.icon.get()->*setter)(*flag);
  });
}

// Settles the id, creates the native icon, applies the options and only then enters the tray in
// both tables. An early return therefore leaves no handle or id behind, though a generated number
// stays used up.
Result<Json> create_tray(const SharedState& state, CommandContext& context, const Json& args) {
  auto id = maybe<std::string>(args, "id");
  if (!id) return id.error();
  std::string tray_id;
  if (*id) {
    tray_id = **id;
  } else {
    // If the counter stands at 4 and a page already uses "tray-4", the loop goes on to "tray-5"
    // and leaves the counter at 6.
    do tray_id = "tray-" + std::to_string(state->next_tray_id++);
    while (state->trays_by_id.contains(tray_id));  // a page may have taken the name itself
  }
  if (tray_id.empty()) return Error{"argument 'id' must not be empty"};
  // Checked before the native icon is created, since trays_by_id can hold one handle per id.
  if (state->trays_by_id.contains(tray_id))
    return Error{"a tray icon with id '" + tray_id + "' already exists"};

  auto icon = context.platform.tray_icons().create(tray_id);
  if (!icon) return icon.error();
  auto tray = std::make_shared<TrayResource>();
  tray->id = tray_id;
  tray->icon = std::move(icon).value();

  // Options are applied in a fixed order; the first bad one fails the call and the icon goes.
  auto applied = [&]() -> Result<void> {
    if (auto done = apply_optional<std::string>(
            args, "temp_dir_path", [&](auto path) { return tray->icon->set_temp_dir_path(path); });
        !done)
      return done;
    if (auto done = apply_optional<bool>(
            args, "icon_as_template",
            [&](auto flag) { return tray->icon->set_icon_as_template(flag.value_or(false)); });
        !done)
      return done;
    // The test keeps an absent icon from being treated as a request to clear it; an explicit null
    // still reaches apply_icon.
    if (args.contains("icon"))
      if (auto done = apply_icon(*state, context.platform, *tray, args, "icon"); !done) return done;
    if (args.contains("menu"))
      if (auto done = apply_menu(state, context, *tray, args); !done) return done;
    if (auto done = apply_optional<std::string>(
            args, "tooltip", [&](auto text) { return tray->icon->set_tooltip(text); });
        !done)
      return done;
    if (auto done = apply_optional<std::string>(
            args, "title", [&](auto text) { return tray->icon->set_title(text); });
        !done)
      return done;
    // Absence means true here, whereas icon_as_template above defaults to false.
    return apply_optional<bool>(args, "show_menu_on_left_click", [&](auto flag) {
      return tray->icon->set_show_menu_on_left_click(flag.value_or(true));
    });
  }();
  // `tray` is the last owner at this point, so returning destroys the icon.
  if (!applied) return applied.error();

  // The owner is the calling document, which lets release_page find the tray when that document
  // goes.
  const ResourceId rid = state->resources.add(tray, PageRef::of(context.caller));
  // Both tables must change together: the resource table owns the tray, and this one leads from
  // its id to the handle. forget_tray and remove_by_id keep them in step on removal.
  state->trays_by_id.emplace(tray_id, rid);
  return Json{{"rid", rid}, {"id", tray_id}};
}

}  // namespace

Result<void> register_tray_commands(CommandRegistry& registry, SharedState state) {
  const std::pair<std::string_view, ImmediateHandler> commands[] = {
      {"new", [state](CommandContext& context,
                      const Json& args) { return create_tray(state, context, args); }},
      {"get_by_id",
       [state](CommandContext&, const Json& args) -> Result<Json> {
         auto id = required<std::string>(args, "id");
         if (!id) return id.error();
         auto found = state->trays_by_id.find(*id);
         // An unknown id is answered with null, so a page can ask whether a tray exists;
         // remove_by_id treats the same case as an error.
         return found == state->trays_by_id.end() ? Json() : Json(found->second);
       }},
      {"remove_by_id",
       [state](CommandContext&, const Json& args) -> Result<Json> {
         auto id = required<std::string>(args, "id");
         if (!id) return id.error();
         auto found = state->trays_by_id.find(*id);
         if (found == state->trays_by_id.end()) return Error{"no tray icon with id '" + *id + "'"};
         // The handle is read through `found`, so this has to come before the erase. The id is
         // then dropped whether or not the handle was still in the table.
         auto removed = state->resources.remove(found->second);
         state->trays_by_id.erase(found);
         if (!removed) return removed.error();
         return Json();
       }},
      {"set_icon", changing(state,
                            [state](CommandContext& context, TrayResource& tray, const Json& args) {
                              return apply_icon(*state, context.platform, tray, args, "icon");
                            })},
      {"set_menu", changing(state,
                            [state](CommandContext& context, TrayResource& tray, const Json& args) {
                              return apply_menu(state, context, tray, args);
                            })},
      {"set_tooltip", text_setter(state, "tooltip", &PageTrayIcon::set_tooltip)},
      {"set_title", text_setter(state, "title", &PageTrayIcon::set_title)},
      {"set_visible", flag_setter(state, "visible", &PageTrayIcon::set_visible)},
      {"set_temp_dir_path", text_setter(state, "path", &PageTrayIcon::set_temp_dir_path)},
      {"set_icon_as_template",
       flag_setter(state, "as_template", &PageTrayIcon::set_icon_as_template)},
      {"set_icon_with_as_template",
       changing(state,
                [state](CommandContext& context, TrayResource& tray, const Json& args) {
                  // The flag is read first, so a missing or mistyped one fails the call before the
                  // icon changes. The icon goes next, and if it fails the template flag keeps its
                  // old value.
                  auto flag = required<bool>(args, "as_template");
                  if (!flag) return Result<void>(flag.error());
                  if (auto done = apply_icon(*state, context.platform, tray, args, "icon"); !done)
                    return done;
                  return tray.icon->set_icon_as_template(*flag);
                })},
      {"set_show_menu_on_left_click",
       flag_setter(state, "enabled", &PageTrayIcon::set_show_menu_on_left_click)},
  };
  for (const auto& [name, handler] : commands)
    if (auto added = add_command(registry, "tray", name, handler); !added) return added;
  return success();
}

}  // namespace yf::commands
