/*
 * Ties the Win32 pieces to the portable application: it prepares the process, owns the message
 * loop and creates windows and the tray icon. `open_event_loop` has to succeed before `run_loop`
 * or `make_window`, since it makes the message-only window and the engine they rely on. Starting
 * and stopping are messages posted to that window, so both are handled inside the running loop,
 * and the exit code travels back in the quit message.
 */
#include "platform/platform.hpp"

#include <cstdio>

#include <yf/shell.hpp>

#include "instance/instance_transport.hpp"
#include "platform/app_identity.hpp"
#include "support/process.hpp"
#include "support/wide_text.hpp"
#include "window/display_scale.hpp"

namespace yf::windows_layer {
namespace {

constexpr wchar_t kLoopWindowClass[] = L"yf-event-loop";
// Numbers from WM_APP up are left to applications, so these cannot be mistaken for system
// messages.
constexpr UINT kReadyMessage = WM_APP + 1;
constexpr UINT kExitMessage = WM_APP + 2;

// The application icon group in the executable's resources.
constexpr WORD kAppIconResource = 32512;

// Scheme of the local pages; the engine reaches them under "http://yfapp.localhost".
constexpr char kLocalScheme[] = "yfapp";

UniqueIcon load_app_icon(HINSTANCE module, int width_metric, int height_metric) {
  // GetSystemMetrics gives 0 on failure, and LoadImageW would take a 0 here as the resource's own
  // size, so 32 stands in.
  int width = GetSystemMetrics(width_metric);
  int height = GetSystemMetrics(height_metric);
  if (width <= 0) width = 32;
  if (height <= 0) height = 32;
  // No icon is no failure: windows then go without one.
  return UniqueIcon(static_cast<HICON>(
      LoadImageW(module, MAKEINTRESOURCEW(kAppIconResource), IMAGE_ICON, width, height, 0)));
}

}  // namespace

Win32Platform::Win32Platform() : launch_(read_launch_info()), module_(GetModuleHandleW(nullptr)) {
  // Before the first window of the process, the single-instance receiver included: a window
  // made earlier would keep the system's stretching of its pixels.
  if (!become_per_monitor_aware())
    std::fprintf(stderr,
                 "yaofan-community: the system refused display-density awareness; "
                 "windows are scaled by the system\n");
}

// Called here because once the base class's destructor runs, this class's members and overrides
// are gone.
Win32Platform::~Win32Platform() {
  exit_cleanup();
}

std::optional<std::string> Win32Platform::executable_path() const {
  return read_executable_path();
}

Result<void> Win32Platform::set_environment(std::string_view name, std::string_view value) {
  return set_environment_variable(name, value);
}

Result<std::string> Win32Platform::local_data_dir() const {
  return local_app_data_dir();
}

Result<void> Win32Platform::run_on_thread(std::size_t stack_size, std::string_view name,
                                          std::function<void()> work) {
  return run_on_thread_with_stack(stack_size, name, std::move(work));
}

std::unique_ptr<InstanceTransport> Win32Platform::instance_transport(std::string_view identifier) {
  return std::make_unique<Win32InstanceTransport>(identifier);
}

std::string Win32Platform::local_origin() const {
  return std::string("http://") + kLocalScheme + ".localhost";
}

Result<void> Win32Platform::open_event_loop(const AppContext& context) {
  // Before the first window that the taskbar shows. Without the id the windows still group by
  // executable: a failure is said, not fatal.
  if (context.config)
    if (auto named = set_app_user_model_id(context.config->identifier); !named)
      std::fprintf(stderr, "yaofan-community: %s\n", named.error().message.c_str());
  // Loaded before the window class is registered, because the class refers to both handles; they
  // are kept as members so that they stay valid while windows use them.
  icon_ = load_app_icon(module_, SM_CXICON, SM_CYICON);
  small_icon_ = load_app_icon(module_, SM_CXSMICON, SM_CYSMICON);
  if (auto registered = register_app_window_class(module_, icon_.get(), small_icon_.get());
      !registered)
    return registered;

  WNDCLASSEXW loop_class{};
  loop_class.cbSize = sizeof(loop_class);
  loop_class.lpfnWndProc = loop_procedure;
  loop_class.hInstance = module_;
  loop_class.lpszClassName = kLoopWindowClass;
  if (!RegisterClassExW(&loop_class))
    return Error{"cannot register the event loop's window class: " +
                 system_message(GetLastError())};
  // `this` travels through the creation parameters and is picked up by `loop_procedure` at
  // WM_NCCREATE. A message-only parent keeps the window off the screen and out of broadcasts.
  loop_window_.reset(CreateWindowExW(0, kLoopWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                     module_, this));
  if (!loop_window_)
    return Error{"cannot create the event loop's window: " + system_message(GetLastError())};
  // Made last: `make_window` takes an engine as the sign that the loop was opened.
  engine_ = make_web_view_engine();
  return success();
}

int Win32Platform::run_loop() {
  // Posted rather than called, so that `loop_ready` runs from within the loop below and what it
  // posts is dispatched in turn.
  PostMessageW(loop_window_.get(), kReadyMessage, 0, 0);
  MSG message{};
  // The call returns 0 for WM_QUIT and -1 on failure, so a plain truth test would keep looping on
  // an error. After WM_QUIT, `wParam` holds the code given to PostQuitMessage.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}

// Only posts, so the caller returns first and the loop ends on a later turn.
void Win32Platform::stop_loop() {
  PostMessageW(loop_window_.get(), kExitMessage, 0, 0);
}

LRESULT CALLBACK Win32Platform::loop_procedure(HWND window, UINT message, WPARAM wparam,
                                               LPARAM lparam) {
  // Stores the object and goes on to the default handling, whose result lets the creation
  // continue. Messages that come earlier find no object and get the default as well.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<Win32Platform*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self && message == kReadyMessage) {
    self->loop_ready();
    return 0;
  }
  if (self && message == kExitMessage) {
    // If the loop is told to stop without a requested code, the process reports 1, not success.
    PostQuitMessage(self->requested_exit().value_or(1));
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

Result<std::unique_ptr<NativeWindow>> Win32Platform::make_window(const WindowDefinition& definition,
                                                                 const WebViewSetup& setup) {
  // Both callbacks below capture `this`, so the platform must outlive the windows it makes.
  if (!engine_) return Error{"the event loop does not exist"};
  // A web view that cannot be made after all ends the program as a failed start would.
  auto window = Win32AppWindow::create(
      definition, setup, *engine_, [this] { window_destroyed(); },
      [this](const Error& error) {
        std::fprintf(stderr, "yaofan-community: %s\n", error.message.c_str());
        request_exit(kExitFatal);
      });
  if (!window) return window.error();
  return std::unique_ptr<NativeWindow>(std::move(window).value());
}

Result<void> Win32Platform::build_tray_icon(TrayIconDefinition definition, App& app) {
  // The new icon is created before the old one is touched, so a failure leaves the present icon
  // and its notifications working.
  auto tray = TrayIcon::create(std::move(definition), app, small_icon_.get());
  if (!tray) return tray.error();
  // Notifications hold a plain pointer to the icon. It is cleared before the assignment below
  // destroys the old icon, and then set to the new one.
  notifications_.attach(nullptr);
  tray_ = std::move(tray).value();
  notifications_.attach(tray_.get());
  return success();
}

void Win32Platform::remove_tray_icon() {
  // Detached first, so that the notifications never point to a destroyed icon.
  notifications_.attach(nullptr);
  tray_.reset();
}

// With A hidden and B and C shown, the result is C if C is active, otherwise B; with no visible
// window it is null. GetActiveWindow knows only the calling thread's windows, so this belongs on
// the thread that owns them.
HWND Win32Platform::dialog_owner() {
  HWND active = GetActiveWindow();
  HWND shown = nullptr;
  // Every window here is one of this layer's own.
  for (Window* window : windows()) {
    HWND handle = static_cast<Win32AppWindow*>(window)->handle();
    if (!IsWindowVisible(handle)) continue;
    if (handle == active) return active;
    if (!shown) shown = handle;
  }
  return shown;
}

}  // namespace yf::windows_layer

namespace yf {

// The arguments are ignored because the constructor reads the launch information itself.
std::unique_ptr<Platform> make_platform(int, char**) {
  return std::make_unique<windows_layer::Win32Platform>();
}

}  // namespace yf
