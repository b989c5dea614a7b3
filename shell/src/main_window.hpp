// The program's own callbacks, handed to the shell at startup.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include <yf/app.hpp>
#include <yf/result.hpp>

namespace community {

inline constexpr std::string_view kMainWindowLabel = "main";

// Brings the main window to the user: shown if hidden, then given the focus. A minimised window
// stays minimised. Errors of either step are discarded.
void activate_main_window(yf::App& app);

// Runs when the event loop is ready: creates the tray icon and its menu.
yf::Result<void> setup_tray(yf::App& app);

// Acts on a choice in the tray menu.
void on_tray_menu(yf::App& app, std::string_view item_id);

// Runs in the first instance when the program is launched again.
void on_second_launch(yf::App& app, std::span<const std::string> arguments,
                      std::string_view working_directory);

}  // namespace community
