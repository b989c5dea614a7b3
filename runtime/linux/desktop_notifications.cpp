/*
 * Shows and closes desktop notifications with blocking D-Bus calls and passes the server's signals
 * on to a single observer. The calls that need the server go through bus(), which connects on
 * first use and subscribes to signals at the same moment. Setting an observer does not connect, so
 * signals start arriving only once one of those calls has reached the bus. They are then delivered
 * through the GLib main loop, not from within the call that caused them.
 */
#include "desktop_notifications.hpp"

namespace yf::linux_layer {
namespace {

constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
constexpr int kCallTimeoutMs = 5000;

// Only reads the error; the caller's GErrorPtr still owns and frees it.
Error bus_error(std::string_view what, GErrorPtr& error) {
  return Error{std::string(what) + ": " + (error ? error->message : "unknown error")};
}

}  // namespace

DesktopNotifications::~DesktopNotifications() {
  // The subscription holds a raw pointer to this object, and the session connection is shared
  // within the process and can outlive it. An id of 0 means nothing was subscribed.
  if (bus_ && subscription_) g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
}

Result<GDBusConnection*> DesktopNotifications::bus() {
  // A failed attempt leaves bus_ empty, so the next call tries again; a successful one is kept,
  // which also keeps the subscription to one.
  if (!bus_) {
    GError* raw = nullptr;
    GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw);
    GErrorPtr error(raw);
    if (!connection) return bus_error("no session bus", error);
    bus_ = adopt(connection);
    subscribe();
  }
  return bus_.get();
}

bool DesktopNotifications::available() {
  auto connection = bus();
  if (!connection) return false;
  // A running server, or one that the bus starts on demand.
  for (const char* method : {"NameHasOwner", "ListActivatableNames"}) {
    const bool has_owner = std::string_view(method) == "NameHasOwner";
    GError* raw = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        *connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        method, has_owner ? g_variant_new("(s)", kService) : nullptr, nullptr,
        G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &raw);
    // Takes ownership before the reply is checked, so the error is also freed when the loop moves
    // on to the second query.
    GErrorPtr error(raw);
    if (!reply) continue;
    bool found = false;
    if (has_owner) {
      gboolean owned = FALSE;
      g_variant_get(reply, "(b)", &owned);
      found = owned;
    } else {
      GVariantIter* names = nullptr;
      const char* name = nullptr;
      // The iterator is allocated here and must be freed, while each name points into the reply,
      // which therefore has to stay referenced until the loop ends.
      g_variant_get(reply, "(as)", &names);
      while (g_variant_iter_next(names, "&s", &name))
        if (std::string_view(name) == kService) found = true;
      g_variant_iter_free(names);
    }
    g_variant_unref(reply);
    if (found) return true;
  }
  return false;
}

Result<std::uint32_t> DesktopNotifications::show(const DesktopNotification& notification) {
  auto connection = bus();
  if (!connection) return connection.error();
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  // The protocol wants one flat list of alternating ids and labels: two actions become four
  // strings.
  for (const auto& [id, label] : notification.actions) {
    g_variant_builder_add(&actions, "s", id.c_str());
    g_variant_builder_add(&actions, "s", label.c_str());
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                        g_variant_new_string(desktop_entry_.c_str()));
  GError* raw = nullptr;
  // The 0 asks for a new notification instead of replacing one, and -1 leaves the expiry time to
  // the server. g_variant_new consumes both builders, so they need no clearing. Because the reply
  // type is given, GLib reports any other shape as an error, which the unpacking below relies on.
  GVariant* reply = g_dbus_connection_call_sync(
      *connection, kService, kPath, kService, "Notify",
      g_variant_new("(susssasa{sv}i)", app_name_.c_str(), 0u, notification.icon.c_str(),
                    notification.title.c_str(), notification.body.c_str(), &actions, &hints, -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &raw);
  GErrorPtr error(raw);
  if (!reply) return bus_error("the notification was not shown", error);
  std::uint32_t id = 0;
  g_variant_get(reply, "(u)", &id);
  g_variant_unref(reply);
  return id;
}

Result<void> DesktopNotifications::close(std::uint32_t server_id) {
  auto connection = bus();
  if (!connection) return connection.error();
  GError* raw = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      *connection, kService, kPath, kService, "CloseNotification", g_variant_new("(u)", server_id),
      nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &raw);
  GErrorPtr error(raw);
  if (!reply) return bus_error("the notification was not closed", error);
  g_variant_unref(reply);
  return success();
}

void DesktopNotifications::observe(Observer observer) {
  observer_ = std::move(observer);
}

void DesktopNotifications::subscribe() {
  // The null arguments leave sender, signal name and first argument unfiltered; on_signal picks
  // out the signals it knows by name.
  subscription_ =
      g_dbus_connection_signal_subscribe(bus_.get(), nullptr, kService, nullptr, kPath, nullptr,
                                         G_DBUS_SIGNAL_FLAGS_NONE, on_signal, this, nullptr);
}

void DesktopNotifications::on_signal(GDBusConnection*, const char*, const char*, const char*,
                                     const char* signal, GVariant* parameters, gpointer self) {
  auto* service = static_cast<DesktopNotifications*>(self);
  const std::string_view name(signal);
  // g_variant_get needs a matching type, so a signal with other parameters is ignored.
  if (name == "ActionInvoked" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
    std::uint32_t id = 0;
    // Points into the parameters, so an observer that needs the action after its callback returns
    // must copy it.
    const char* action = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &action);
    if (service->observer_.on_action) service->observer_.on_action(id, action);
  } else if (name == "NotificationClosed" &&
             g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
    std::uint32_t id = 0, reason = 0;
    g_variant_get(parameters, "(uu)", &id, &reason);
    // The reason has to be unpacked with the id but is not passed on.
    if (service->observer_.on_closed) service->observer_.on_closed(id);
  }
}

}  // namespace yf::linux_layer
