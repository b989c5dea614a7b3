// The notification facility's service: freedesktop notifications on the session bus
// (org.freedesktop.Notifications).
#pragma once

#include <gio/gio.h>

#include <string>

#include <yf/facility_services.hpp>

#include "gobject_ptr.hpp"

namespace yf::linux_layer {

class DesktopNotifications final : public NotificationService {
 public:
  // `app_name` is shown as the sender; `desktop_entry` names the application's desktop file.
  DesktopNotifications(std::string app_name, std::string desktop_entry)
      : app_name_(std::move(app_name)), desktop_entry_(std::move(desktop_entry)) {}
  ~DesktopNotifications() override;
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;

  bool available() override;
  Result<std::uint32_t> show(const DesktopNotification& notification) override;
  Result<void> close(std::uint32_t server_id) override;
  void observe(Observer observer) override;

 private:
  Result<GDBusConnection*> bus();
  void subscribe();
  static void on_signal(GDBusConnection*, const char*, const char*, const char*, const char* signal,
                        GVariant* parameters, gpointer self);

  std::string app_name_;
  std::string desktop_entry_;
  GObjectPtr<GDBusConnection> bus_;
  Observer observer_;
  guint subscription_ = 0;
};

}  // namespace yf::linux_layer
