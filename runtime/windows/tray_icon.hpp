// The notification-area icon with its context menu. A hidden top-level window receives the
// icon's pointer events and the taskbar's re-creation broadcast, after which the icon is added
// again.
#pragma once

#include <windows.h>

#include <shellapi.h>

#include <memory>
#include <string>
#include <vector>

#include <yf/app.hpp>

#include "unique_handle.hpp"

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
};

}  // namespace yf::windows_layer
