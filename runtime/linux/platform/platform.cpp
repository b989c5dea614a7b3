#include "platform/platform.hpp"

#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdlib>

#include "instance/instance_transport.hpp"
#include "instance/private_folder.hpp"
#include "platform/exit_signals.hpp"
#include "support/process.hpp"
#include "web/profile_folders.hpp"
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

}  // namespace

GtkPlatform::GtkPlatform(int argc, char** argv) : launch_(read_launch_info(argc, argv)) {}

GtkPlatform::~GtkPlatform() {
  exit_cleanup();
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
  return transport;
}

std::string GtkPlatform::local_origin() const {
  return kLocalOrigin;
}

Result<void> GtkPlatform::create_event_loop(const AppContext& context) {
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
  if (auto icon = decode_png(icon_png_)) gtk_window_set_default_icon(icon.get());
  loop_created_ = true;
  return success();
}

Result<int> GtkPlatform::run(std::function<Result<void>()> on_ready) {
  struct ReadyCall {
    GtkPlatform* platform;
    std::function<Result<void>()> on_ready;
  } ready{this, std::move(on_ready)};
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        auto* call = static_cast<ReadyCall*>(data);
        if (auto result = call->on_ready(); !result) {
          call->platform->fatal_ = result.error();
          gtk_main_quit();
        }
        return G_SOURCE_REMOVE;
      },
      &ready, nullptr);

  // Logout, a closed terminal or Ctrl+C end the client as "退出" does.
  const ExitSignals exit_signals([this] { request_exit(0); });
  loop_running_ = true;
  gtk_main();
  loop_running_ = false;
  if (fatal_) return *fatal_;
  return exit_code_.value_or(0);
}

void GtkPlatform::request_exit(int code) {
  if (!loop_running_) {
    // The loop has stopped: nothing is left to queue the request to.
    exit_cleanup();
    std::exit(code);
  }
  // The first request decides the code; later ones only ask the loop to stop again.
  if (!exit_code_) exit_code_ = code;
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

Result<void> GtkPlatform::create_window(const WindowDefinition& definition,
                                        const WebViewSetup& setup) {
  if (!loop_created_) return Error{"the event loop does not exist"};
  if (windows_.contains(definition.label))
    return Error{"a window labelled '" + std::string(definition.label) + "' already exists"};
  if (setup.profile_dir)
    if (auto prepared = prepare_profile_folders(*setup.profile_dir); !prepared)
      return prepared.error();
  windows_.emplace(std::string(definition.label),
                   std::make_unique<GtkAppWindow>(definition, setup, web_view_services_,
                                                  [this] { on_window_destroyed(); }));
  return success();
}

Window* GtkPlatform::find_window(std::string_view label) {
  auto found = windows_.find(label);
  if (found == windows_.end() || !found->second->alive()) return nullptr;
  return found->second.get();
}

std::vector<Window*> GtkPlatform::windows() {
  std::vector<Window*> alive;
  for (auto& [label, window] : windows_)
    if (window->alive()) alive.push_back(window.get());
  return alive;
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

void GtkPlatform::exit_cleanup() {
  tray_.reset();
  if (temporary_icon_dir_) ::rmdir(std::exchange(temporary_icon_dir_, std::nullopt)->c_str());
  for (auto& [label, window] : windows_) window->destroy();
  windows_.clear();
}

void GtkPlatform::on_window_destroyed() {
  for (const auto& [label, window] : windows_)
    if (window->alive()) return;
  // The last window is gone: the application ends, although the tray icon remains.
  request_exit(0);
}

void GtkPlatform::pass_activation_token(std::optional<std::string> token) {
  for (auto& [label, window] : windows_)
    if (window->alive()) window->set_activation_token(token);
}

}  // namespace yf::linux_layer

namespace yf {

std::unique_ptr<Platform> make_platform(int argc, char** argv) {
  return std::make_unique<linux_layer::GtkPlatform>(argc, argv);
}

}  // namespace yf
