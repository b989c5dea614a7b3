// The Linux platform layer: GTK 3 event loop and windows, WebKitGTK web views, the tray icon and
// the single-instance transport.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <yf/platform.hpp>

#include "desktop/color_scheme.hpp"
#include "desktop/dialogs.hpp"
#include "desktop/images.hpp"
#include "desktop/notifications.hpp"
#include "desktop/opener.hpp"
#include "desktop/page_tray_icons.hpp"
#include "desktop/tray_icon.hpp"
#include "desktop/xdg_folders.hpp"
#include "page/bridge.hpp"
#include "page/ending_downloads.hpp"
#include "window/displays.hpp"
#include "window/menus.hpp"
#include "window/window.hpp"

namespace yf::linux_layer {

// Implements the Platform interface by owning the desktop services as members and handing out
// references or pointers to them, so what those accessors return must not be used once the
// platform is gone. Members are built in declaration order and destroyed in reverse, which makes
// the order of the private section matter.
class GtkPlatform final : public Platform {
 public:
  GtkPlatform(int argc, char** argv);
  ~GtkPlatform() override;

  LaunchInfo launch_info() const override { return launch_; }
  std::optional<std::string> executable_path() const override;
  Result<void> set_environment(std::string_view name, std::string_view value) override;
  Result<std::string> local_data_dir() const override;
  Result<void> run_on_thread(std::size_t stack_size, std::string_view name,
                             std::function<void()> work) override;
  std::unique_ptr<InstanceTransport> instance_transport(std::string_view identifier) override;
  std::string local_origin() const override;

  Result<void> build_tray_icon(TrayIconDefinition definition, App& app) override;

  Displays& displays() override { return displays_; }
  SystemFolders& folders() override { return folders_; }
  ImageCodec& images() override { return images_; }
  ContextMenus& context_menus() override { return context_menus_; }
  TrayIcons& tray_icons() override;

  DialogService* dialogs() override { return &dialogs_; }
  // Null as long as notifications_ holds no object, unlike dialogs() and opener(), which point at
  // plain members and are never null.
  NotificationService* notifications() override { return notifications_.get(); }
  OpenerService* opener() override { return &opener_; }

 protected:
  Result<void> open_event_loop(const AppContext& context) override;
  int run_loop() override;
  void stop_loop() override;
  Result<std::unique_ptr<NativeWindow>> make_window(const WindowDefinition& definition,
                                                    const WebViewSetup& setup) override;
  void remove_tray_icon() override;

 private:
  void pass_activation_token(std::optional<std::string> token);

  LaunchInfo launch_;
  std::optional<std::string> launch_token_;  // passed on by a hand-off to the running instance
  // Only a view: the bytes are owned elsewhere and must stay alive for as long as this span is
  // read.
  std::span<const std::uint8_t> icon_png_;
  // The facilities' services and the document registry outlive the windows below.
  GtkDialogs dialogs_;
  std::unique_ptr<DesktopNotifications> notifications_;
  SystemOpener opener_;
  DocumentRegistry documents_;
  // The downloads of windows that have gone, until the engine has ended them.
  EndingDownloads ending_downloads_;
  // Refers to opener_, documents_ and ending_downloads_, so these stay declared above it: they are
  // then built before it and destroyed after it.
  WebViewServices web_view_services_{documents_, &opener_, nullptr, &ending_downloads_};
  // Null while there is no such icon. Destroying a TrayIcon turns its indicator passive and
  // deletes its image file, by a path it keeps itself.
  std::unique_ptr<TrayIcon> tray_;
  std::unique_ptr<ColorSchemeFollower> color_scheme_;
  std::string identifier_;
  std::optional<std::string> temporary_icon_dir_;  // removed at exit
  GtkDisplays displays_;
  XdgFolders folders_;
  PixbufImages images_;
  GtkContextMenus context_menus_;
  // As the last member, it is the first to be destroyed.
  std::optional<PageTrayIcons> page_tray_icons_;
};

}  // namespace yf::linux_layer
