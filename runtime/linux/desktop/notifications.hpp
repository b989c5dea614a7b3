// The notification facility's service: freedesktop notifications on the session bus
// (org.freedesktop.Notifications). Whether a server is there is asked once, without waiting, and
// kept up to date from the bus; the client's own notices are sent without waiting as well.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include <yf/facility_services.hpp>

#include "support/gobject_ptr.hpp"

namespace yf::linux_layer {

class DesktopNotifications final : public NotificationService {
 public:
  // `app_name` is shown as the sender; `desktop_entry` names the application's desktop file.
  // Starts finding out whether a notification server is there.
  DesktopNotifications(std::string app_name, std::string desktop_entry);
  ~DesktopNotifications() override;
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;

  // What the bus has said so far: a server runs or the bus can start one. Until it has answered,
  // a server is assumed (a notification shown then reports its own failure).
  bool available() override;
  Result<std::uint32_t> show(const DesktopNotification& notification) override;
  Result<void> close(std::uint32_t server_id) override;
  void observe(Observer observer) override;

  // A notice of the client's own, sent without waiting for the server; `on_action` gets the id
  // of an action that the user picks. A failure is logged on standard error.
  using OnAction = std::function<void(const std::string& action)>;
  void announce(const DesktopNotification& notification, OnAction on_action);

 private:
  Result<GDBusConnection*> bus();
  void connected(GDBusConnection* connection);
  GVariant* notify_parameters(const DesktopNotification& notification) const;
  static void on_signal(GDBusConnection*, const char*, const char*, const char*, const char* signal,
                        GVariant* parameters, gpointer self);

  std::string app_name_;
  std::string desktop_entry_;
  GObjectPtr<GCancellable> cancellable_;  // cancelled when this goes: no late reply reaches it
  GObjectPtr<GDBusConnection> bus_;
  Observer observer_;
  guint subscription_ = 0;
  guint name_watch_ = 0;
  std::optional<bool> server_running_;
  std::optional<bool> server_activatable_;
  std::map<std::uint32_t, OnAction> own_;  // the client's notices still shown, by server id
};

}  // namespace yf::linux_layer
