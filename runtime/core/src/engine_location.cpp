/*
 * Builds the folder of a fixed engine runtime from the executable's own folder, or answers nothing
 * when another install mode is set or no folder can be derived.
 */
#include <yf/engine_location.hpp>

namespace yf {

std::optional<std::string> engine_folder_override(const EngineInstall& install,
                                                  std::optional<std::string_view> executable_path) {
  if (install.mode != EngineInstallMode::fixed_runtime || !executable_path) return std::nullopt;
  const auto last_separator = executable_path->find_last_of("/\\");
  if (last_separator == std::string_view::npos) return std::nullopt;
  std::string folder(executable_path->substr(0, last_separator));
  if (folder.empty()) return std::nullopt;
  // Reuses the path's own separator, slash or backslash.
  folder += executable_path->at(last_separator);
  folder += install.fixed_runtime_path;
  return folder;
}

}  // namespace yf
