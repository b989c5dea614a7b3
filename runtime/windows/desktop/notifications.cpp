#include "desktop/notifications.hpp"

#include <utility>

namespace yf::windows_layer {

void BalloonNotifications::attach(TrayIcon* tray) {
  if (tray_ == tray) return;
  if (tray_) tray_->on_balloon(nullptr);
  tray_ = tray;
  if (tray_) tray_->on_balloon([this](TrayIcon::BalloonEvent event) { on_balloon(event); });
  if (!tray_) end_current();
}

Result<std::uint32_t> BalloonNotifications::show(const DesktopNotification& notification) {
  if (!tray_) return Error{"notifications need the notification-area icon, which is not there"};
  if (!notification.actions.empty()) return Error{"notifications on Windows cannot carry actions"};
  if (auto shown = tray_->show_balloon(notification.title, notification.body); !shown)
    return shown.error();
  // The balloon shown until now is replaced: it has closed.
  end_current();
  current_ = next_id_++;
  return *current_;
}

Result<void> BalloonNotifications::close(std::uint32_t server_id) {
  // One that has gone already is closed.
  if (current_ != server_id) return success();
  current_.reset();
  if (!tray_) return success();
  return tray_->hide_balloon();
}

void BalloonNotifications::on_balloon(TrayIcon::BalloonEvent event) {
  if (event == TrayIcon::BalloonEvent::ended) end_current();
}

void BalloonNotifications::end_current() {
  const auto ended = std::exchange(current_, std::nullopt);
  if (ended && observer_.on_closed) observer_.on_closed(*ended);
}

}  // namespace yf::windows_layer
