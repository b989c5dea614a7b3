// The notification-area icon with its context menu and its balloon notifications. A hidden
// top-level window receives the icon's pointer and balloon events and the taskbar's re-creation
// broadcast, after which the icon is added again.
#pragma once

#include <windows.h>

#include <shellapi.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <yf/app.hpp>

#include "support/unique_handle.hpp"

namespace yf::windows_layer {

class TrayIcon {
 public:
  // `icon` stays owned by the caller and must outlive the tray icon.
  static Result<std::unique_ptr<TrayIcon>> create(TrayIconDefinition definition, App& app,
                                                  HICON icon);
  struct Key {
   private:
    Key() = default;
    friend class TrayIcon;
  };
  TrayIcon(Key, TrayIconDefinition definition, App& app);
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  HWND message_window() const { return window_.get(); }

  // One balloon shows at a time: a new one replaces the one shown. The system cuts the title to
  // 63 characters and the body to 255.
  Result<void> show_balloon(std::string_view title, std::string_view body);
  Result<void> hide_balloon();
  enum class BalloonEvent { shown, ended };
  // Told when the system shows the balloon and when it goes (timed out, clicked, dismissed).
  void on_balloon(std::function<void(BalloonEvent)> observer) {
    balloon_observer_ = std::move(observer);
  }

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  bool add_to_notification_area();
  void open_menu();

  TrayIconDefinition definition_;
  App& app_;
  UINT taskbar_created_ = 0;
  UniqueMenu menu_;
  UniqueWindow window_;
  NOTIFYICONDATAW icon_data_{};
  bool added_ = false;
  std::function<void(BalloonEvent)> balloon_observer_;
};

}  // namespace yf::windows_layer
