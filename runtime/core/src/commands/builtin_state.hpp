// What the built-in command groups keep between calls: the handle table, the event listeners and
// where page-built menus are shown. One instance per registry, shared by its handlers.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <yf/command.hpp>
#include <yf/desktop.hpp>

#include "event_hub.hpp"
#include "menu_model.hpp"
#include "resource_table.hpp"

namespace yf::commands {

struct TrayResource {
  std::string id;
  std::unique_ptr<PageTrayIcon> icon;
  std::shared_ptr<MenuNode> menu;
};

struct BuiltinState {
  ResourceTable resources;
  EventHub events;
  std::map<std::string, ResourceId, std::less<>> trays_by_id;
  std::shared_ptr<MenuNode> app_menu;
  std::map<std::string, std::shared_ptr<MenuNode>, std::less<>> window_menus;
  std::uint64_t next_entry_id = 1;
  std::uint64_t next_tray_id = 1;
};

using SharedState = std::shared_ptr<BuiltinState>;

// A handler that answers at once.
using ImmediateHandler = std::function<Result<Json>(CommandContext& context, const Json& args)>;

// Registers "<group>|<name>" with a handler that answers at once; the arguments are checked to be
// an object first.
Result<void> add_command(CommandRegistry& registry, std::string_view group, std::string_view name,
                         ImmediateHandler handler);

// Each group registers its granted commands.
Result<void> register_path_commands(CommandRegistry& registry, SharedState state);
Result<void> register_event_commands(CommandRegistry& registry, SharedState state);
Result<void> register_window_commands(CommandRegistry& registry, SharedState state);
Result<void> register_webview_commands(CommandRegistry& registry, SharedState state);
Result<void> register_app_commands(CommandRegistry& registry, SharedState state);
Result<void> register_resource_commands(CommandRegistry& registry, SharedState state);
Result<void> register_image_commands(CommandRegistry& registry, SharedState state);
Result<void> register_menu_commands(CommandRegistry& registry, SharedState state);
Result<void> register_tray_commands(CommandRegistry& registry, SharedState state);

// Releases what a document that has gone held: its handles (a tray icon leaves the notification
// area), its event listeners and the window and application menus it set.
void release_page(BuiltinState& state, DocumentId document);

// Redraws every window menu and tray menu from the live menus, after a change.
void refresh_shown_menus(const SharedState& state, CommandContext& context);

// What runs when the user chooses an entry of `menu`: a check item toggles, a predefined item
// acts, and any other item sends the event "yf:menu" with {"id": entry id} to the document that
// created it.
// `window_label` names the window whose page receives the editing actions.
MenuActivation menu_activation(const SharedState& state, const std::shared_ptr<MenuNode>& menu,
                               CommandContext& context, std::string window_label);

// An image argument: a handle of an image, encoded bytes (an array of numbers) or a file path.
Result<RgbaImage> image_argument(const BuiltinState& state, Platform& platform, const Json& value,
                                 std::string_view what);

}  // namespace yf::commands
