// The application's configuration record. The build turns the program's configuration file into
// one constexpr instance of AppConfig; nothing is read at run time.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace yf {

struct LogicalSize {
  double width = 0;
  double height = 0;
};

enum class Theme { system, light, dark };

struct WindowDefinition {
  std::string_view label{};
  bool create_at_start = true;
  std::string_view start_page{};
  std::string_view title{};
  LogicalSize inner_size{800, 600};
  std::optional<LogicalSize> min_inner_size{};
  std::optional<LogicalSize> max_inner_size{};
  bool center = false;
  bool keep_inside_screen = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool fullscreen = false;
  bool maximized = false;
  bool visible = true;
  bool focus = true;
  bool focusable = true;
  bool decorations = true;
  bool shadow = true;
  bool transparent = false;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool skip_taskbar = false;
  bool content_protected = false;
  Theme theme = Theme::system;
  std::optional<std::string_view> user_agent{};
  bool private_profile = false;
  bool local_scheme_https = false;
  bool drag_drop = true;
  bool zoom_hotkeys = false;
  bool browser_extensions = false;
  bool autofill = true;
};

// How the Windows build obtains its web-view engine. Only fixed_runtime points the engine at a
// folder shipped beside the executable.
enum class EngineInstallMode {
  download_bootstrapper,
  embed_bootstrapper,
  offline_installer,
  fixed_runtime,
  skip,
};

struct EngineInstall {
  EngineInstallMode mode = EngineInstallMode::download_bootstrapper;
  bool silent = true;
  std::string_view fixed_runtime_path{};  // relative to the executable's folder
};

struct SecuritySettings {
  std::optional<std::string_view> content_security_policy{};
  bool freeze_prototype = false;
  bool local_file_protocol = false;
};

struct AppConfig {
  std::string_view product_name{};
  std::string_view version{};
  std::string_view identifier{};
  std::string_view package_description{};
  std::string_view package_name{};
  std::string_view frontend_dir{};
  std::span<const WindowDefinition> windows{};
  SecuritySettings security{};
  bool global_script_api = false;
  std::span<const std::string_view> bundle_icons{};
  EngineInstall engine_install{};

  constexpr const WindowDefinition* window(std::string_view label) const {
    for (const auto& w : windows)
      if (w.label == label) return &w;
    return nullptr;
  }
};

}  // namespace yf
