// Where the Windows web-view engine is looked for: only a fixed-runtime install points it at a
// folder beside the executable; every other mode leaves the inherited environment alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <yf/config.hpp>

namespace yf {

inline constexpr std::string_view kEngineFolderVariable = "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER";

// The value to give kEngineFolderVariable, or nothing to leave it as inherited. Nothing is also
// the answer when the executable's path is unknown or has no parent folder.
std::optional<std::string> engine_folder_override(const EngineInstall& install,
                                                  std::optional<std::string_view> executable_path);

}  // namespace yf
