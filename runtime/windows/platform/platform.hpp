// The Windows platform layer: the Win32 message loop and windows, the notification-area icon,
// the single-instance mutex and receiving window, and the seam for the web-view engine.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include <yf/platform.hpp>

#include "desktop/desktop_services.hpp"
#include "desktop/dialogs.hpp"
#include "desktop/images.hpp"
#include "desktop/notifications.hpp"
#include "desktop/page_tray_icons.hpp"
#include "desktop/tray_icon.hpp"
#include "engine/web_view_engine.hpp"
#include "support/unique_handle.hpp"
#include "window/app_window.hpp"

namespace yf::windows_layer {

class Win32Platform final : public Platform {
 public:
  Win32Platform();
  ~Win32Platform() override;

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
  TrayIcons& tray_icons() override { return tray_icons_; }
  OpenerService* opener() override { return &opener_; }
  DialogService* dialogs() override { return &dialogs_; }
  NotificationService* notifications() override { return &notifications_; }

 protected:
  Result<void> open_event_loop(const AppContext& context) override;
  int run_loop() override;
  void stop_loop() override;
  Result<std::unique_ptr<NativeWindow>> make_window(const WindowDefinition& definition,
                                                    const WebViewSetup& setup) override;
  void remove_tray_icon() override;

 private:
  static LRESULT CALLBACK loop_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  // The window that dialogs belong to: the active one of ours, else the first one shown.
  HWND dialog_owner();

  LaunchInfo launch_;
  HINSTANCE module_ = nullptr;
  UniqueIcon icon_;           // the application icon at the system's icon size
  UniqueIcon small_icon_;     // at the small icon size: title bar and notification area
  UniqueWindow loop_window_;  // message-only: the loop's own requests (ready, exit)
  std::unique_ptr<WebViewEngine> engine_;
  std::unique_ptr<TrayIcon> tray_;
  Win32Displays displays_;
  Win32Folders folders_;
  WicImages images_;
  Win32ContextMenus context_menus_;
  Win32TrayIcons tray_icons_;
  ShellOpener opener_;
  Win32Dialogs dialogs_{[this] { return dialog_owner(); }};
  BalloonNotifications notifications_;
};

}  // namespace yf::windows_layer
