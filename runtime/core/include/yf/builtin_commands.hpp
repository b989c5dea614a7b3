// The shell's built-in command groups: path, event, window, webview, app, resources, image, menu
// and tray. Which of their commands a page may call is decided by the permission set.
#pragma once

#include <yf/command.hpp>
#include <yf/result.hpp>

namespace yf {

// Registers the groups in that order. The native objects that pages create through them (images,
// menus, tray icons) live until a page releases them or the registry is destroyed.
Result<void> register_builtin_commands(CommandRegistry& registry);

}  // namespace yf
