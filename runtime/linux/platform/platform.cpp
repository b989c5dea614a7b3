#include "platform/platform.hpp"

#include <gtk/gtk.h>
#include <unistd.h>

#include "desktop/color_scheme.hpp"
#include "instance/instance_transport.hpp"
#include "instance/private_folder.hpp"
#include "platform/exit_signals.hpp"
#include "support/process.hpp"
#include "web/profile_folders.hpp"
#include "web/web_sandbox.hpp"
#include "web/web_view.hpp"

namespace yf::linux_layer {
namespace {

GObjectPtr<GdkPixbuf> decode_png(std::span<const std::uint8_t> png) {
  if (png.empty()) return nullptr;
  auto loader = adopt(gdk_pixbuf_loader_new_with_type("png", nullptr));
  if (!loader || !gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), nullptr) ||
      !gdk_pixbuf_loader_close(loader.get(), nullptr))
    return nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  return pixbuf ? adopt(GDK_PIXBUF(g_object_ref(pixbuf))) : nullptr;
}

// A private per-user folder for files that notification hosts read by path.
Result<std::string> runtime_files_dir(std::string_view identifier) {
  auto base = runtime_dir_from_environment();
  if (!base) return base.error();
  return base.value() + "/" + std::string(identifier) + "-icons";
}

// Every window's icon, at each size there is: the window manager and the taskbar pick the one
// that fits their scale instead of scaling one image.
void set_default_window_icons(const AppContext& context) {
  std::vector<GObjectPtr<GdkPixbuf>> icons;
  for (auto png : context.window_icon_pngs)
    if (auto icon = decode_png(png)) icons.push_back(std::move(icon));
  if (icons.empty())
    if (auto icon = decode_png(context.icon_png)) icons.push_back(std::move(icon));
  GList* list = nullptr;
  for (auto& icon : icons) list = g_list_append(list, icon.get());
  gtk_window_set_default_icon_list(list);  // takes its own references
  g_list_free(list);
}

}  // namespace

// The launch's token is read first thing, before GTK starts and takes DESKTOP_STARTUP_ID away.
GtkPlatform::GtkPlatform(int argc, char** argv)
    : launch_(read_launch_info(argc, argv)), launch_token_(activation_token_from_environment()) {}

GtkPlatform::~GtkPlatform() {
  exit_cleanup();
  // The windows have gone, the instance's socket and the tray icon with them: the loop runs on
  // only for the engine to end the downloads they cancelled.
  ending_downloads_.wait();
}

std::optional<std::string> GtkPlatform::executable_path() const {
  return read_executable_path();
}

Result<void> GtkPlatform::set_environment(std::string_view name, std::string_view value) {
  return set_environment_variable(name, value);
}

Result<std::string> GtkPlatform::local_data_dir() const {
  return user_data_dir();
}

Result<void> GtkPlatform::run_on_thread(std::size_t stack_size, std::string_view name,
                                        std::function<void()> work) {
  return run_on_thread_with_stack(stack_size, name, std::move(work));
}

std::unique_ptr<InstanceTransport> GtkPlatform::instance_transport(std::string_view identifier) {
  auto transport = make_instance_transport(identifier);
  transport->set_activation_token_handler(
      [this](std::optional<std::string> token) { pass_activation_token(std::move(token)); });
  transport->set_launch_activation_token(launch_token_);
  return transport;
}

std::string GtkPlatform::local_origin() const {
  return kLocalOrigin;
}

Result<void> GtkPlatform::open_event_loop(const AppContext& context) {
  icon_png_ = context.icon_png;
  identifier_ = context.config->identifier;
  // The window's class and application id are the identifier, which also names the desktop
  // entry: desktops group the window with its launcher and icon.
  g_set_prgname(identifier_.c_str());
  notifications_ = std::make_unique<DesktopNotifications>(std::string(context.config->product_name),
                                                          identifier_);
  web_view_services_.notices = notifications_.get();
  // No arguments: the program takes no command-line options, GTK's included.
  if (!gtk_init_check(nullptr, nullptr))
    return Error{"cannot open a display (is DISPLAY or WAYLAND_DISPLAY set?)"};
  gdk_set_program_class(identifier_.c_str());
  set_default_window_icons(context);
  color_scheme_ = std::make_unique<ColorSchemeFollower>();
  return success();
}

int GtkPlatform::run_loop() {
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer self) -> gboolean {
        static_cast<GtkPlatform*>(self)->loop_ready();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  // Logout, a closed terminal or Ctrl+C end the client as "退出" does.
  const ExitSignals exit_signals([this] { request_exit(0); });
  gtk_main();
  return 0;
}

void GtkPlatform::stop_loop() {
  // Ahead of hand-offs still to be read: a launch arriving now finds the instance gone and
  // takes its place instead of handing off to a window about to close.
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer) -> gboolean {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr, nullptr);
}

Result<std::unique_ptr<NativeWindow>> GtkPlatform::make_window(const WindowDefinition& definition,
                                                               const WebViewSetup& setup) {
  if (setup.profile_dir)
    if (auto prepared = prepare_profile_folders(*setup.profile_dir); !prepared)
      return prepared.error();
  // Before the first web process: the engine aborts the program when its sandbox cannot start.
  if (auto sandbox = check_web_process_sandbox(); !sandbox) return sandbox.error();
  return std::unique_ptr<NativeWindow>(std::make_unique<GtkAppWindow>(
      definition, setup, web_view_services_, [this] { window_destroyed(); }));
}

TrayIcons& GtkPlatform::tray_icons() {
  if (!page_tray_icons_) {
    // Without a private folder the icons cannot be drawn; creating one then reports why.
    auto icon_dir = runtime_files_dir(identifier_);
    page_tray_icons_.emplace(identifier_, icon_png_, icon_dir ? icon_dir.value() : std::string());
  }
  return *page_tray_icons_;
}

Result<void> GtkPlatform::build_tray_icon(TrayIconDefinition definition, App& app) {
  auto icon_dir = runtime_files_dir(identifier_);
  if (!icon_dir) {
    // No usable runtime folder (the instance runs on its own then): a fresh private one.
    icon_dir = make_temporary_dir("yaofan-community-XXXXXX");
    if (!icon_dir) return icon_dir.error();
    temporary_icon_dir_ = icon_dir.value();
  }
  auto tray =
      TrayIcon::create(std::move(definition), app, identifier_, icon_png_, icon_dir.value());
  if (!tray) return tray.error();
  tray_ = std::move(tray).value();
  return success();
}

void GtkPlatform::remove_tray_icon() {
  tray_.reset();
  if (temporary_icon_dir_) ::rmdir(std::exchange(temporary_icon_dir_, std::nullopt)->c_str());
}

void GtkPlatform::pass_activation_token(std::optional<std::string> token) {
  std::optional<std::string> unused;
  // Every window here is one of this layer's own.
  for (Window* window : windows()) {
    auto* own = static_cast<GtkAppWindow*>(window);
    if (auto left = own->take_activation_token()) unused = std::move(left);
    own->set_activation_token(token);
  }
  // A hand-off that presented no window (one in front already, or minimised) still ends the
  // launch's startup notification: else the launcher shows it busy until its time-out.
  if (unused && !token) gdk_notify_startup_complete_with_id(unused->c_str());
}
}  // namespace yf::linux_layer

namespace yf {

std::unique_ptr<Platform> make_platform(int argc, char** argv) {
  return std::make_unique<linux_layer::GtkPlatform>(argc, argv);
}

}  // namespace yf
