// What the shell needs from the operating system. One implementation per platform layer.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <yf/app.hpp>
#include <yf/app_context.hpp>
#include <yf/config.hpp>
#include <yf/desktop.hpp>
#include <yf/facility_services.hpp>
#include <yf/instance_transport.hpp>
#include <yf/local_scheme.hpp>
#include <yf/result.hpp>

namespace yf {

struct LaunchInfo {
  std::string working_directory;  // empty when it cannot be determined
  std::vector<std::string> arguments;
};

class CommandDispatcher;

struct WebViewSetup {
  const LocalScheme* local_scheme = nullptr;
  std::optional<std::string> profile_dir;  // nothing: the engine's default location
  // Decides and runs the commands that pages call; null: every call is refused.
  const CommandDispatcher* commands = nullptr;
  // The facilities' page scripts, run at document start in every frame of local pages.
  std::span<const std::string_view> page_scripts{};
  // The remote site that the start page hands over to; empty: none. The window then serves the
  // site from a web view of its own and comes back to the start page when the site is lost.
  std::string_view site_origin{};
};

class Platform {
 public:
  virtual ~Platform() = default;

  // --- process ---
  virtual LaunchInfo launch_info() const = 0;
  virtual std::optional<std::string> executable_path() const = 0;
  virtual Result<void> set_environment(std::string_view name, std::string_view value) = 0;
  // The user's folder for local application data; web-view profiles live below it.
  virtual Result<std::string> local_data_dir() const = 0;
  // Runs `work` on a new thread with the given stack size and waits for it.
  virtual Result<void> run_on_thread(std::size_t stack_size, std::string_view name,
                                     std::function<void()> work) = 0;
  virtual std::unique_ptr<InstanceTransport> instance_transport(std::string_view identifier) = 0;

  // The origin under which the web view reaches the local scheme, e.g. "yfapp://localhost".
  virtual std::string local_origin() const = 0;

  // --- event loop, on the calling (main) thread ---
  virtual Result<void> create_event_loop(const AppContext& context) = 0;
  // Runs the loop. `on_ready` runs once when the loop is ready; an error from it stops the loop
  // and is returned. Otherwise returns the exit code once an exit was requested.
  virtual Result<int> run(std::function<Result<void>()> on_ready) = 0;
  virtual void request_exit(int code) = 0;

  // --- windows and tray, on the event-loop thread ---
  virtual Result<void> create_window(const WindowDefinition& definition,
                                     const WebViewSetup& setup) = 0;
  virtual Window* find_window(std::string_view label) = 0;
  // Every window that exists.
  virtual std::vector<Window*> windows() = 0;
  virtual Result<void> build_tray_icon(TrayIconDefinition definition, App& app) = 0;
  // --- desktop services for the built-in commands, on the event-loop thread ---
  virtual Displays& displays() = 0;
  virtual SystemFolders& folders() = 0;
  virtual ImageCodec& images() = 0;
  virtual ContextMenus& context_menus() = 0;
  virtual TrayIcons& tray_icons() = 0;

  // Removes the tray icon and destroys the windows.
  virtual void exit_cleanup() = 0;

  // --- the facilities' services, on the event-loop thread; null where there are none ---
  virtual DialogService* dialogs() { return nullptr; }
  virtual NotificationService* notifications() { return nullptr; }
  virtual OpenerService* opener() { return nullptr; }
};

// The platform layer this executable was built with.
std::unique_ptr<Platform> make_platform(int argc, char** argv);

}  // namespace yf
