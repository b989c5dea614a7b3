/*
 * Sends desktop notifications over D-Bus and tracks whether a server can take them. The
 * constructor requests the session bus asynchronously, and bus() connects synchronously if a
 * caller needs it sooner; either way connected() sets up the signals and server checks once.
 * show() and close() wait for the server's reply, while announce() handles it in a callback. Ids
 * of announced notices that have a handler go into own_, by which on_signal() chooses between that
 * handler and the observer. Callbacks of cancellable calls must test for cancellation before they
 * touch the object, since the destructor cancels them and they run afterwards.
 */
#include "desktop/notifications.hpp"

#include <cstdio>
#include <memory>

namespace yf::linux_layer {
namespace {

// Serves as both the bus name and the interface name in the calls below.
constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
// Also bounds how long show() and close() can hold up their caller while they wait for the reply.
constexpr int kCallTimeoutMs = 5000;
// The client's own notices remembered for their actions; older ones are forgotten.
constexpr std::size_t kMaxOwnNotices = 32;

Error bus_error(std::string_view what, GErrorPtr& error) {
  return Error{std::string(what) + ": " + (error ? error->message : "unknown error")};
}

bool cancelled(const GErrorPtr& error) {
  return error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

// Expects a reply of type (as). "&s" borrows each name from the reply, so the names need no
// freeing, but the iterator does.
bool lists_service(GVariant* reply) {
  GVariantIter* names = nullptr;
  const char* name = nullptr;
  bool found = false;
  g_variant_get(reply, "(as)", &names);
  while (g_variant_iter_next(names, "&s", &name))
    if (std::string_view(name) == kService) found = true;
  g_variant_iter_free(names);
  return found;
}

}  // namespace

DesktopNotifications::DesktopNotifications(std::string app_name, std::string desktop_entry)
    : app_name_(std::move(app_name)),
      desktop_entry_(std::move(desktop_entry)),
      cancellable_(adopt(g_cancellable_new())) {
  g_bus_get(
      G_BUS_TYPE_SESSION, cancellable_.get(),
      [](GObject*, GAsyncResult* result, gpointer self) {
        GError* raw = nullptr;
        GDBusConnection* connection = g_bus_get_finish(result, &raw);
        GErrorPtr error(raw);
        if (cancelled(error)) return;  // `self` is gone
        auto* service = static_cast<DesktopNotifications*>(self);
        if (!connection) {
          // Without a bus both answers are settled as no, so available() stops assuming a server.
          service->server_running_ = service->server_activatable_ = false;
          return;
        }
        // bus() may have connected while this request was under way; the reference received here
        // is then surplus.
        if (!service->bus_)
          service->bus_ = adopt(connection);
        else
          g_object_unref(connection);
        service->connected(service->bus_.get());
      },
      this);
}

DesktopNotifications::~DesktopNotifications() {
  // Must come before the members go: replies still pending then finish as cancelled and leave the
  // object alone.
  g_cancellable_cancel(cancellable_.get());
  // An id of zero means that connected() never ran, so there is nothing to undo.
  if (name_watch_) g_bus_unwatch_name(name_watch_);
  if (bus_ && subscription_) g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
}

// Answers a borrowed pointer that bus_ keeps alive. A failure is not remembered, so the next call
// tries again.
Result<GDBusConnection*> DesktopNotifications::bus() {
  if (!bus_) {
    GError* raw = nullptr;
    GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw);
    GErrorPtr error(raw);
    if (!connection) return bus_error("no session bus", error);
    bus_ = adopt(connection);
    connected(bus_.get());
  }
  return bus_.get();
}

// Subscribes to the server's signals and asks, once, whether a server runs or can be started;
// the name watch keeps the first answer current.
void DesktopNotifications::connected(GDBusConnection* connection) {
  // A nonzero subscription marks the setup as done, which makes a second call harmless.
  if (subscription_) return;
  // No signal name is given, so on_signal() receives whatever this interface emits on the path and
  // sorts it by name.
  subscription_ =
      g_dbus_connection_signal_subscribe(connection, nullptr, kService, nullptr, kPath, nullptr,
                                         G_DBUS_SIGNAL_FLAGS_NONE, on_signal, this, nullptr);
  // One of the two handlers also runs for the state found at the start, which gives
  // server_running_ its first value. Watching with these flags does not start a server.
  name_watch_ = g_bus_watch_name_on_connection(
      connection, kService, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char*, gpointer self) {
        static_cast<DesktopNotifications*>(self)->server_running_ = true;
      },
      [](GDBusConnection*, const char*, gpointer self) {
        static_cast<DesktopNotifications*>(self)->server_running_ = false;
      },
      this, nullptr);
  g_dbus_connection_call(
      connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "ListActivatableNames", nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE,
      kCallTimeoutMs, cancellable_.get(),
      [](GObject* source, GAsyncResult* result, gpointer self) {
        GError* raw = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw);
        GErrorPtr error(raw);
        if (cancelled(error)) return;
        // A failed call counts as an answer too: the value becomes false and no longer stays
        // unset.
        static_cast<DesktopNotifications*>(self)->server_activatable_ =
            reply && lists_service(reply);
        if (reply) g_variant_unref(reply);
      },
      this);
}

bool DesktopNotifications::available() {
  if (server_running_.value_or(false) || server_activatable_.value_or(false)) return true;
  // Reached only when neither answer is yes. Running false with activatable still unset gives
  // true; once both are false, the result is false.
  return !server_running_ || !server_activatable_;  // not answered yet
}

// The result is a floating variant, which the D-Bus call it is passed to takes over; callers do
// not unref it.
GVariant* DesktopNotifications::notify_parameters(const DesktopNotification& notification) const {
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  // Ids and labels alternate in one flat array, so two actions make four strings.
  for (const auto& [id, label] : notification.actions) {
    g_variant_builder_add(&actions, "s", id.c_str());
    g_variant_builder_add(&actions, "s", label.c_str());
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                        g_variant_new_string(desktop_entry_.c_str()));
  // The 0 asks for a new notification instead of replacing one, and the -1 leaves the display time
  // to the server. Both builders are consumed here and need no clearing.
  return g_variant_new("(susssasa{sv}i)", app_name_.c_str(), 0u, notification.icon.c_str(),
                       notification.title.c_str(), notification.body.c_str(), &actions, &hints, -1);
}

Result<std::uint32_t> DesktopNotifications::show(const DesktopNotification& notification) {
  auto connection = bus();
  if (!connection) return connection.error();
  GError* raw = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      *connection, kService, kPath, kService, "Notify", notify_parameters(notification),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &raw);
  GErrorPtr error(raw);
  if (!reply) return bus_error("the notification was not shown", error);
  // The server's id is what close() takes and what the later signals carry.
  std::uint32_t id = 0;
  g_variant_get(reply, "(u)", &id);
  g_variant_unref(reply);
  return id;
}

void DesktopNotifications::announce(const DesktopNotification& notification, OnAction on_action) {
  // If the constructor's request has not finished yet, this connects synchronously; only the
  // sending below is asynchronous.
  auto connection = bus();
  if (!connection) {
    std::fprintf(stderr, "notice not shown: %s\n", connection.error().message.c_str());
    return;
  }
  struct Call {
    DesktopNotifications* self;
    OnAction on_action;
  };
  g_dbus_connection_call(
      *connection, kService, kPath, kService, "Notify", notify_parameters(notification),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, cancellable_.get(),
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes ownership first, so that each return below frees the call, the cancelled one
        // included.
        std::unique_ptr<Call> call(static_cast<Call*>(data));
        GError* raw = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw);
        GErrorPtr error(raw);
        if (cancelled(error)) return;
        if (!reply) {
          std::fprintf(stderr, "notice not shown: %s\n", error ? error->message : "no reply");
          return;
        }
        std::uint32_t id = 0;
        g_variant_get(reply, "(u)", &id);
        g_variant_unref(reply);
        auto& own = call->self->own_;
        // A notice without a handler is not recorded, so its signals go to the observer.
        if (call->on_action) own[id] = std::move(call->on_action);
        // The map is ordered by id, so a 33rd entry pushes out the one with the lowest id. Signals
        // for that notice then reach the observer.
        if (own.size() > kMaxOwnNotices) own.erase(own.begin());
      },
      std::make_unique<Call>(Call{this, std::move(on_action)}).release());
}

Result<void> DesktopNotifications::close(std::uint32_t server_id) {
  auto connection = bus();
  if (!connection) return connection.error();
  GError* raw = nullptr;
  // No reply type is demanded, as only success or failure matters here.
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

void DesktopNotifications::on_signal(GDBusConnection*, const char*, const char*, const char*,
                                     const char* signal, GVariant* parameters, gpointer self) {
  auto* service = static_cast<DesktopNotifications*>(self);
  const std::string_view name(signal);
  // The type is checked before unpacking, because g_variant_get requires a format that matches the
  // value.
  if (name == "ActionInvoked" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
    std::uint32_t id = 0;
    const char* action = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &action);
    // The entry stays after an action; it is removed when the server reports the notice closed.
    if (auto own = service->own_.find(id); own != service->own_.end()) {
      const OnAction on_action = own->second;  // the handler may show another notice
      on_action(action);
    } else if (service->observer_.on_action) {
      service->observer_.on_action(id, action);
    }
  } else if (name == "NotificationClosed" &&
             g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
    std::uint32_t id = 0, reason = 0;
    g_variant_get(parameters, "(uu)", &id, &reason);
    // erase() returns how many entries it removed, so the closing of an own notice ends here and
    // the observer hears only of the others.
    if (service->own_.erase(id)) return;
    if (service->observer_.on_closed) service->observer_.on_closed(id);
  }
}

}  // namespace yf::linux_layer
