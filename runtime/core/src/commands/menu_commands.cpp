// menu|…: menus, submenus and items that pages build and show as context menus, menu bars or
// tray menus. Nodes are held by handle ("rid"); a node may sit in several menus at once.
#include <utility>

#include <yf/platform.hpp>

#include "arguments.hpp"
#include "builtin_state.hpp"
#include "target_window.hpp"

namespace yf::commands {
namespace {

using NodePtr = std::shared_ptr<MenuNode>;

// `name` is the argument that holds the handle: "rid" for the node a command works on, "item" for
// the child that menu|remove takes out. The node comes back as a shared pointer, so it stays alive
// for the whole handler.
Result<NodePtr> node_argument(const BuiltinState& state, const Json& args, std::string_view name) {
  auto rid = required<std::uint32_t>(args, name);
  if (!rid) return rid.error();
  return state.resources.get<MenuNode>(*rid);
}

// Handlers that read or edit `children` start here, so an item, check, icon or predefined node is
// refused before its child list is touched.
Result<NodePtr> container_argument(const BuiltinState& state, const Json& args) {
  auto node = node_argument(state, args, "rid");
  if (!node) return node;
  if (!is_container(**node))
    return Error{"'" + (*node)->id + "' is " + described_kind((*node)->kind) + ", not a menu"};
  return node;
}

// All or nothing: one bad handle fails the whole list, and as nothing has been inserted yet, the
// menu stays as it was. The order of the handles is kept, and a handle given twice yields the same
// node twice.
Result<std::vector<NodePtr>> items_argument(const BuiltinState& state, const Json& args) {
  if (!args.contains("items") || !args.at("items").is_array())
    return Error{"argument 'items' must be an array of menu item handles"};
  std::vector<NodePtr> items;
  for (const Json& value : args.at("items")) {
    auto rid = convert<std::uint32_t>(value, "each of 'items'");
    if (!rid) return rid.error();
    auto item = state.resources.get<MenuNode>(*rid);
    if (!item) return item.error();
    items.push_back(std::move(item).value());
  }
  return items;
}

// The answer carries a handle for the calling page, so a page that finds a child through
// menu|items or menu|get can pass its "rid" to the other commands.
Json describe(BuiltinState& state, const CommandContext& context, const NodePtr& node) {
  Json described{{"rid", state.resources.handle_of(node, PageRef::of(context.caller))},
                 {"id", node->id},
                 {"kind", std::string(kind_name(node->kind))},
                 {"text", node->text}};
  return described;
}

// The counter lives in the shared state, so nodes from menu|new and from the default menu draw on
// one sequence. With the counter at 7 this answers "menu-entry-7" and leaves 8 for the next call.
std::string fresh_id(BuiltinState& state) {
  return "menu-entry-" + std::to_string(state.next_entry_id++);
}

// Builds a node from the options of menu|new.
Result<NodePtr> new_node(BuiltinState& state, CommandContext& context, const Json& args) {
  auto kind_text = required<std::string>(args, "kind");
  if (!kind_text) return kind_text.error();
  auto kind = parse_menu_kind(*kind_text);
  if (!kind) return kind.error();
  auto node = std::make_shared<MenuNode>();
  node->kind = *kind;
  // The owner is the document that made the node; putting the node in another menu later does not
  // change it.
  node->owner = PageRef::of(context.caller);

  auto id = maybe<std::string>(args, "id");
  if (!id) return id.error();
  // The argument of value_or is evaluated in either case, so the counter moves on even when the
  // page gives its own id. Gaps in the generated numbers are therefore normal.
  node->id = id->value_or(fresh_id(state));
  if (node->id.empty()) return Error{"argument 'id' must not be empty"};
  // Only predefined nodes read 'item'; it is required for them. The default text has to be set
  // before 'text' is read below, so that a page's own text replaces it and a missing one leaves it
  // in place.
  if (*kind == MenuNodeKind::predefined) {
    auto item_name = required<std::string>(args, "item");
    if (!item_name) return item_name.error();
    auto item = parse_predefined_item(*item_name);
    if (!item) return item.error();
    node->predefined = *item;
    node->text = default_text(*item);
  }
  auto text = maybe<std::string>(args, "text");
  if (!text) return text.error();
  // The outer Result says whether the argument was well formed, the inner optional whether it was
  // given. An empty string counts as given and replaces the default text.
  if (*text) node->text = **text;
  auto enabled = maybe<bool>(args, "enabled");
  if (!enabled) return enabled.error();
  node->enabled = enabled->value_or(true);
  auto checked = maybe<bool>(args, "checked");
  if (!checked) return checked.error();
  // This tests whether 'checked' was given, not its value: even `checked: false` is refused on a
  // node that is not a check item.
  if (*checked && *kind != MenuNodeKind::check)
    return Error{"argument 'checked' applies to check items only"};
  node->checked = checked->value_or(false);
  auto accelerator = maybe<std::string>(args, "accelerator");
  if (!accelerator) return accelerator.error();
  if (*accelerator) {
    // The text is parsed while the node is still private to this function, so a bad accelerator
    // means that no handle is made for it.
    auto parsed = parse_accelerator(**accelerator);
    if (!parsed) return parsed.error();
    node->accelerator = std::move(parsed).value();
  }
  // A null icon counts as no icon. A real one is refused on other kinds before any decoding is
  // done.
  if (args.contains("icon") && !args.at("icon").is_null()) {
    if (*kind != MenuNodeKind::icon) return Error{"argument 'icon' applies to icon items only"};
    auto icon = image_argument(state, context.platform, args.at("icon"), "argument 'icon'");
    if (!icon) return icon.error();
    node->icon = std::move(icon).value();
  }
  // Unlike 'icon', a null here is an error, because items_argument wants an array.
  if (args.contains("items")) {
    auto items = items_argument(state, args);
    if (!items) return items.error();
    // The child list is still empty, so position 0 keeps the page's order. insert_items checks the
    // kind of the new node first, so 'items' on a plain item is an error even when the array is
    // empty.
    if (auto added = insert_items(*node, *items, 0); !added) return added.error();
  }
  return node;
}

// Builds a menu holding two submenus, 文件 with quit and 编辑 with the editing items. The nodes are
// ordinary ones with fresh ids, so a page can change the result through the same commands as a
// menu of its own.
Result<NodePtr> default_menu(BuiltinState& state, CommandContext& context) {
  const PageRef owner = PageRef::of(context.caller);
  // An empty `text` asks for the default text of `item`. Submenus and the menu pass `separator`
  // only to fill the parameter: to_entry looks at `predefined` for predefined nodes alone. The
  // default text of a separator is empty, so the top menu ends up without a text.
  auto make = [&](MenuNodeKind kind, std::string text, PredefinedItem item) {
    auto node = std::make_shared<MenuNode>();
    node->kind = kind;
    node->id = fresh_id(state);
    node->text = text.empty() ? std::string(default_text(item)) : std::move(text);
    node->predefined = item;
    node->owner = owner;
    return node;
  };
  auto predefined = [&](PredefinedItem item) { return make(MenuNodeKind::predefined, "", item); };
  auto file = make(MenuNodeKind::submenu, "文件", PredefinedItem::separator);
  // The children are set directly, without insert_items. Its checks could not fail here: each
  // child is new, none is of kind menu, and none contains its parent.
  file->children = {predefined(PredefinedItem::quit)};
  auto edit = make(MenuNodeKind::submenu, "编辑", PredefinedItem::separator);
  edit->children = {predefined(PredefinedItem::undo),      predefined(PredefinedItem::redo),
                    predefined(PredefinedItem::separator), predefined(PredefinedItem::cut),
                    predefined(PredefinedItem::copy),      predefined(PredefinedItem::paste),
                    predefined(PredefinedItem::select_all)};
  auto menu = make(MenuNodeKind::menu, "", PredefinedItem::separator);
  menu->children = {file, edit};
  return menu;
}

// Answers the pair [rid, id]. The id is included because the page does not know it when fresh_id
// made it.
Json created(BuiltinState& state, const CommandContext& context, const NodePtr& node) {
  return Json::array({state.resources.handle_of(node, PageRef::of(context.caller)), node->id});
}

// Handlers that change a node re-draw the menus shown anywhere.
using Change = std::function<Result<Json>(MenuNode& node, const Json& args)>;
// Wraps a change to one node with the lookup before it and the redraw after it. The redraw runs
// only when the change succeeds, so a `change` must do its checks first and touch the node last; a
// node altered before an error would not be drawn anew.
ImmediateHandler changing(SharedState state, Change change) {
  return [state, change](CommandContext& context, const Json& args) -> Result<Json> {
    auto node = node_argument(*state, args, "rid");
    if (!node) return node.error();
    auto answer = change(**node, args);
    if (answer) refresh_shown_menus(state, context);
    return answer;
  };
}

using Read = std::function<Result<Json>(const MenuNode& node)>;
// The counterpart of `changing` for commands that only look: the node is passed as const and no
// menu is redrawn.
ImmediateHandler reading(SharedState state, Read read) {
  return [state, read](CommandContext&, const Json& args) -> Result<Json> {
    auto node = node_argument(*state, args, "rid");
    if (!node) return node.error();
    return read(**node);
  };
}

// Guards menu|is_checked and menu|set_checked, so that a page gets an error for other kinds
// instead of a meaningless false.
Result<void> only_check(const MenuNode& node) {
  if (node.kind == MenuNodeKind::check) return success();
  return Error{"'" + node.id + "' is " + described_kind(node.kind) + ", not a check item"};
}

// append, prepend and insert: where the new items go.
ImmediateHandler inserting(SharedState state, std::function<Result<std::size_t>(const Json&)> at) {
  return [state, at](CommandContext& context, const Json& args) -> Result<Json> {
    // The menu, the items and the position are all read before insert_items runs, and insert_items
    // checks the items before it adds them. An error at any step leaves the menu unchanged and
    // skips the redraw.
    auto menu = container_argument(*state, args);
    if (!menu) return menu.error();
    auto items = items_argument(*state, args);
    if (!items) return items.error();
    // append answers SIZE_MAX, prepend 0, and insert the page's own number. insert_items cuts the
    // value to the number of children: in a menu of 3, both SIZE_MAX and 10 put the items at the
    // end.
    auto position = at(args);
    if (!position) return position.error();
    if (auto added = insert_items(**menu, *items, *position); !added) return added.error();
    refresh_shown_menus(state, context);
    return Json();
  };
}

}  // namespace

// The table pairs each name with its handler. Small reads and changes go through `reading` and
// `changing`; commands that need the caller's window, the platform or the child list are written
// out and must call refresh_shown_menus themselves after a change.
Result<void> register_menu_commands(CommandRegistry& registry, SharedState state) {
  const std::
      pair<std::string_view, ImmediateHandler>
          commands
              [] =
                  {
                      {"new",
                       [state](CommandContext& context, const Json& args) -> Result<Json> {
                         auto node = new_node(*state, context, args);
                         if (!node) return node.error();
                         return created(*state, context, *node);
                       }},
                      {"append",
                       inserting(state,
                                 [](const Json&) -> Result<std::size_t> { return SIZE_MAX; })},
                      {"prepend",
                       inserting(state, [](const Json&) -> Result<std::size_t> { return 0; })},
                      {"insert", inserting(state,
                                           [](const Json& args) -> Result<std::size_t> {
                                             // No upper bound is checked here, since insert_items
                                             // limits the position. A missing or unconvertible
                                             // number is still an error.
                                             auto position =
                                                 required<std::uint32_t>(args, "position");
                                             if (!position) return position.error();
                                             return std::size_t{*position};
                                           })},
                      {"remove",
                       [state](CommandContext& context, const Json& args) -> Result<Json> {
                         auto menu = container_argument(*state, args);
                         if (!menu) return menu.error();
                         // The child is named by its handle, not by its id or position.
                         auto item = node_argument(*state, args, "item");
                         if (!item) return item.error();
                         auto& children = (*menu)->children;
                         // Compares pointers, so the very same node is sought, not one with an
                         // equal id. Only direct children are searched, and when the node sits in
                         // this menu twice, only the first one goes.
                         auto found = std::find(children.begin(), children.end(), *item);
                         if (found == children.end())
                           return Error{"'" + (*item)->id + "' is not in that menu"};
                         // This drops only the menu's share of the node; `item` still holds it
                         // here, and other menus that contain it keep it.
                         children.erase(found);
                         refresh_shown_menus(state, context);
                         return Json();
                       }},
                      {"remove_at",
                       [state](CommandContext& context, const Json& args) -> Result<Json> {
                         auto menu = container_argument(*state, args);
                         if (!menu) return menu.error();
                         auto position = required<std::uint32_t>(args, "position");
                         if (!position) return position.error();
                         auto& children = (*menu)->children;
                         // With 3 items the positions 0 to 2 are valid, and with none every
                         // position is refused. Unlike menu|insert, a position past the end is an
                         // error, because erasing there would be undefined behaviour.
                         if (*position >= children.size())
                           return Error{"position " + std::to_string(*position) +
                                        " is past the last of " + std::to_string(children.size()) +
                                        " items"};
                         children.erase(children.begin() + *position);
                         refresh_shown_menus(state, context);
                         return Json();
                       }},
                      {"items",
                       [state](CommandContext& context, const Json& args) -> Result<Json> {
                         auto menu = container_argument(*state, args);
                         if (!menu) return menu.error();
                         // Lists the direct children in menu order. A submenu appears as one
                         // entry; its own items are read by calling menu|items again with its
                         // "rid".
                         Json list = Json::array();
                         for (const auto& child : (*menu)->children)
                           list.push_back(describe(*state, context, child));
                         return list;
                       }},
                      {"get",
                       [state](CommandContext& context, const Json& args) -> Result<Json> {
                         auto menu = container_argument(*state, args);
                         if (!menu) return menu.error();
                         auto id = required<std::string>(args, "id");
                         if (!id) return id.error();
                         // Looks at direct children only, unlike find_entry, which goes down into
                         // submenus. The first child with the id wins, and no match is answered
                         // with null, not with an error.
                         for (const auto& child : (*menu)->children)
                           if (child->id == *id) return describe(*state, context, child);
                         return Json();
                       }},
                      {"popup",
                       [state](CommandContext& context, const Json& args) -> Result<Json> {
                         auto menu = container_argument(*state, args);
                         if (!menu) return menu.error();
                         auto target = target_window(context, args, "window");
                         if (!target) return target.error();
                         std::optional<PhysicalPosition> at;
                         // A missing or null 'at' leaves the position unset. When it is given,
                         // both coordinates are required, so a half position is an error and no
                         // menu is shown.
                         if (args.contains("at") && !args.at("at").is_null()) {
                           auto x = required<std::int32_t>(args.at("at"), "x");
                           if (!x) return x.error();
                           auto y = required<std::int32_t>(args.at("at"), "y");
                           if (!y) return y.error();
                           at = PhysicalPosition{*x, *y};
                         }
                         // The platform gets a copy of the tree made at this moment, while the
                         // activation callback is given the node itself, together with the label
                         // of the window the menu was shown in.
                         auto shown = context.platform.context_menus().popup(
                             snapshot(**menu), *target->window, at,
                             menu_activation(state, *menu, context, target->label));
                         if (!shown) return shown.error();
                         return Json();
                       }},
                      {"create_default",
                       [state](CommandContext& context, const Json&) -> Result<Json> {
                         // Only builds the menu and answers its handle; a page still has to pass
                         // that to menu|set_as_app_menu or menu|set_as_window_menu to put it in
                         // place.
                         auto menu = default_menu(*state, context);
                         if (!menu) return menu.error();
                         return created(*state, context, *menu);
                       }},
                      {"set_as_app_menu",
                       [state](CommandContext& context, const Json& args) -> Result<Json> {
                         auto menu = container_argument(*state, args);
                         if (!menu) return menu.error();
                         // Replaces the earlier application menu, if there was one. The assignment
                         // has to come before the redraw, which reads the menus from the state.
                         state->app_menu = *menu;
                         refresh_shown_menus(state, context);
                         return Json();
                       }},
                      {"set_as_window_menu",
                       [state](CommandContext& context, const Json& args) -> Result<Json> {
                         auto menu = container_argument(*state, args);
                         if (!menu) return menu.error();
                         // The target is resolved before the map is written, so a window that
                         // cannot be found leaves no entry behind.
                         auto target = target_window(context, args, "window");
                         if (!target) return target.error();
                         // Keyed by window label: a second call for the same window replaces its
                         // menu, and the same node may be set for several windows.
                         state->window_menus[target->label] = *menu;
                         refresh_shown_menus(state, context);
                         return Json();
                       }},
                      {"set_as_help_menu",
                       [](CommandContext&, const Json&) -> Result<Json> {
                         // The command is registered all the same, so a page that calls it gets
                         // this reason.
                         return Error{"the Help menu role is not supported on this platform"};
                       }},
                      {"set_as_windows_menu",
                       [](CommandContext&, const Json&) -> Result<Json> {
                         return Error{"the Window menu role is not supported on this platform"};
                       }},
                      {"text", reading(state,
                                       [](const MenuNode& node) -> Result<Json> {
                                         return Json(node.text);
                                       })},
                      {"set_text", changing(state,
                                            [](MenuNode& node, const Json& args) -> Result<Json> {
                                              auto text = required<std::string>(args, "text");
                                              if (!text) return text.error();
                                              // Changes the label alone. The id stays, and a
                                              // predefined node keeps its role whatever its text
                                              // says.
                                              node.text = std::move(text).value();
                                              return Json();
                                            })},
                      {"is_enabled", reading(state,
                                             [](const MenuNode& node) -> Result<Json> {
                                               return Json(node.enabled);
                                             })},
                      {"set_enabled",
                       changing(state,
                                [](MenuNode& node, const Json& args) -> Result<Json> {
                                  auto enabled = required<bool>(args, "enabled");
                                  if (!enabled) return enabled.error();
                                  // Only the node's own flag changes; the flags of a submenu's
                                  // children are left as they are.
                                  node.enabled = *enabled;
                                  return Json();
                                })},
                      {"set_accelerator",
                       changing(state,
                                [](MenuNode& node, const Json& args) -> Result<Json> {
                                  auto text = maybe<std::string>(args, "accelerator");
                                  if (!text) return text.error();
                                  // Leaving the accelerator out is how a page removes one; it is a
                                  // success, so the menus are redrawn.
                                  if (!*text) {
                                    node.accelerator.reset();
                                    return Json();
                                  }
                                  // Parsed into a local first, so a text that is not valid leaves
                                  // the node's present accelerator in place.
                                  auto accelerator = parse_accelerator(**text);
                                  if (!accelerator) return accelerator.error();
                                  node.accelerator = std::move(accelerator).value();
                                  return Json();
                                })},
                      {"is_checked", reading(state,
                                             [](const MenuNode& node) -> Result<Json> {
                                               if (auto check = only_check(node); !check)
                                                 return check.error();
                                               return Json(node.checked);
                                             })},
                      {"set_checked",
                       changing(state,
                                [](MenuNode& node, const Json& args) -> Result<Json> {
                                  // The kind is checked before 'checked' is read, so for a wrong
                                  // node the page hears about the node, not about the argument.
                                  if (auto check = only_check(node); !check) return check.error();
                                  auto checked = required<bool>(args, "checked");
                                  if (!checked) return checked.error();
                                  node.checked = *checked;
                                  return Json();
                                })},
                      {"set_icon",
                       [state](CommandContext& context, const Json& args) -> Result<Json> {
                         // Written out instead of using `changing`, because reading an image needs
                         // the platform from the context, which a Change does not receive.
                         auto node = node_argument(*state, args, "rid");
                         if (!node) return node.error();
                         if ((*node)->kind != MenuNodeKind::icon)
                           return Error{"'" + (*node)->id + "' is " +
                                        described_kind((*node)->kind) + ", not an icon item"};
                         // Missing and null both remove the icon.
                         if (!args.contains("icon") || args.at("icon").is_null()) {
                           (*node)->icon.reset();
                         } else {
                           // Takes each form that image_argument knows. The node is assigned only
                           // after decoding succeeds, so a bad image keeps the old icon.
                           auto icon = image_argument(*state, context.platform, args.at("icon"),
                                                      "argument 'icon'");
                           if (!icon) return icon.error();
                           (*node)->icon = std::move(icon).value();
                         }
                         refresh_shown_menus(state, context);
                         return Json();
                       }},
                  };
  // Registration stops at the first command that cannot be added and answers its error.
  for (const auto& [name, handler] : commands)
    if (auto added = add_command(registry, "menu", name, handler); !added) return added;
  return success();
}

}  // namespace yf::commands
