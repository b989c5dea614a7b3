// The notification facility's service on Windows: balloon notifications of the notification-area
// icon (shown as toasts by current Windows), with title and body.
//
// What the system does not offer this way is refused with an error: actions (a balloon has no
// buttons) and showing several at once (a new balloon replaces the one shown, which then counts
// as closed). Without the notification-area icon nothing can be shown.
#pragma once

#include <optional>

#include <yf/facility_services.hpp>

#include "desktop/tray_icon.hpp"

namespace yf::windows_layer {

class BalloonNotifications final : public NotificationService {
 public:
  // The icon whose balloons carry the notifications; null when it has gone.
  void attach(TrayIcon* tray);

  bool available() override { return tray_ != nullptr; }
  bool shows_several() const override { return false; }
  Result<std::uint32_t> show(const DesktopNotification& notification) override;
  Result<void> close(std::uint32_t server_id) override;
  void observe(Observer observer) override { observer_ = std::move(observer); }

  // The balloon's events, as the icon reports them.
  void on_balloon(TrayIcon::BalloonEvent event);

 private:
  void end_current();

  TrayIcon* tray_ = nullptr;
  Observer observer_;
  std::uint32_t next_id_ = 1;
  std::optional<std::uint32_t> current_;
};

}  // namespace yf::windows_layer
