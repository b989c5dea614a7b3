// What the shell needs from the operating system, by concern: the process, the desktop services,
// and the windows with their event loop. One implementation per platform layer.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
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

// What the process needs from the system around the event loop: the launch, the environment,
// threads, the user's data folder and the single-instance transport.
class ProcessServices {
 public:
  virtual ~ProcessServices() = default;
  virtual LaunchInfo launch_info() const = 0;
  virtual std::optional<std::string> executable_path() const = 0;
  virtual Result<void> set_environment(std::string_view name, std::string_view value) = 0;
  // The user's folder for local application data; web-view profiles live below it.
  virtual Result<std::string> local_data_dir() const = 0;
  // Runs `work` on a new thread with the given stack size and waits for it.
  virtual Result<void> run_on_thread(std::size_t stack_size, std::string_view name,
                                     std::function<void()> work) = 0;
  virtual std::unique_ptr<InstanceTransport> instance_transport(std::string_view identifier) = 0;
};

// The desktop services of the built-in commands and the facilities, on the event-loop thread.
class DesktopServices {
 public:
  virtual ~DesktopServices() = default;
  virtual Displays& displays() = 0;
  virtual SystemFolders& folders() = 0;
  virtual ImageCodec& images() = 0;
  virtual ContextMenus& context_menus() = 0;
  virtual TrayIcons& tray_icons() = 0;
  // The application's own icon in the notification area; it stays until the exit clean-up.
  virtual Result<void> build_tray_icon(TrayIconDefinition definition, App& app) = 0;
  // The facilities' services; null where there are none.
  virtual DialogService* dialogs() { return nullptr; }
  virtual NotificationService* notifications() { return nullptr; }
  virtual OpenerService* opener() { return nullptr; }
};

// A window as its platform keeps it: the shell's view of it, and its native lifetime.
class NativeWindow : public Window {
 public:
  // False once the native window is gone (closed by the user or destroyed).
  virtual bool alive() const = 0;
  // Destroys the native window without reporting it: the platform is shutting down.
  virtual void destroy() = 0;
};

// A platform layer: its process and desktop services, and the windows and event loop. The
// sequence both layers share (the window table, the exit request, the clean-up) is kept here;
// a layer provides the native parts through the protected hooks below.
class Platform : public ProcessServices, public DesktopServices {
 public:
  Platform() = default;
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;

  // The origin under which the web view reaches the local scheme, e.g. "yfapp://localhost".
  virtual std::string local_origin() const = 0;

  // --- the event loop, on the calling (main) thread ---
  Result<void> create_event_loop(const AppContext& context);
  // Runs the loop. `on_ready` runs once when the loop is ready; an error from it stops the loop
  // and is returned. Otherwise returns the exit code once an exit was requested; an exit asked
  // for before the loop runs ends it at once, without `on_ready`.
  Result<int> run(std::function<Result<void>()> on_ready);
  // Asks the loop to stop; the first request decides the code. The program always ends through
  // the loop's end, so the facilities' exit hooks and every destructor run: a request while no
  // loop runs is only kept.
  void request_exit(int code);
  // The code of the first exit request; nothing before one.
  std::optional<int> requested_exit() const { return exit_code_; }

  // --- windows, on the event-loop thread ---
  Result<void> create_window(const WindowDefinition& definition, const WebViewSetup& setup);
  // The window with this label while its native window exists; null otherwise.
  Window* find_window(std::string_view label);
  // Every window that exists.
  std::vector<Window*> windows();

  // Removes the tray icon and destroys the windows. A layer's destructor calls it too, while the
  // services its windows use still exist.
  void exit_cleanup();

 protected:
  // Opens the native event loop: display, window classes, the layer's services.
  virtual Result<void> open_event_loop(const AppContext& context) = 0;
  // Runs the native loop until stop_loop() takes effect, calling loop_ready() once first thing.
  // Returns the status the native loop ended with.
  virtual int run_loop() = 0;
  // Queues the loop's stop, ahead of input still to be handled.
  virtual void stop_loop() = 0;
  // Makes the native window; it calls window_destroyed() when its native window goes away.
  virtual Result<std::unique_ptr<NativeWindow>> make_window(const WindowDefinition& definition,
                                                            const WebViewSetup& setup) = 0;
  // Removes what the layer shows besides its windows (the tray icon), before they go.
  virtual void remove_tray_icon() = 0;

  // For the layer's loop: runs `on_ready`, stopping the loop with its error.
  void loop_ready();
  // For the layer's windows: a native window is gone. With the last one the application ends,
  // although the tray icon remains.
  void window_destroyed();

 private:
  bool loop_created_ = false;
  bool loop_running_ = false;
  std::function<Result<void>()> on_ready_;
  std::optional<int> exit_code_;
  std::optional<Error> fatal_;
  std::map<std::string, std::unique_ptr<NativeWindow>, std::less<>> windows_;
};

// The platform layer this executable was built with.
std::unique_ptr<Platform> make_platform(int argc, char** argv);

}  // namespace yf
