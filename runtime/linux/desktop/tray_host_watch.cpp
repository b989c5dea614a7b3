/*
 * Merges two sources into one yes-or-no answer: the StatusNotifier watcher on the session bus and,
 * on X11, the owner of the tray selection. Bus callbacks update status_notifier_host_, X events
 * update xembed_tray_, and both then go through report(), which decides whether the handler hears
 * of it. The callbacks carry a raw pointer to the object, so the destructor has to detach each
 * source before the members go.
 */
#include "desktop/tray_host_watch.hpp"

#include <gdk/gdkx.h>

#include <cstring>
#include <string>
#include <utility>

namespace yf::linux_layer {
namespace {

// Serves as the bus name to watch and also as the interface name for the signals and the property.
constexpr char kWatcher[] = "org.kde.StatusNotifierWatcher";
constexpr char kWatcherPath[] = "/StatusNotifierWatcher";

}  // namespace

TrayHostWatch::TrayHostWatch(Handler on_change) : on_change_(std::move(on_change)) {
  GdkDisplay* display = gdk_display_get_default();
  // On other displays xembed_tray_ stays 0 and the bus alone decides.
  if (display && GDK_IS_X11_DISPLAY(display)) {
    x11_ = true;
    // For screen 0 the selection is named _NET_SYSTEM_TRAY_S0.
    const std::string selection =
        "_NET_SYSTEM_TRAY_S" +
        std::to_string(gdk_x11_screen_get_screen_number(gdk_display_get_default_screen(display)));
    tray_selection_ = gdk_x11_get_xatom_by_name_for_display(display, selection.c_str());
    manager_message_ = gdk_x11_get_xatom_by_name_for_display(display, "MANAGER");
    // A tray that starts announces itself to the root window's structure listeners.
    GdkWindow* root = gdk_get_default_root_window();
    // Setting events replaces the mask, so the new bit is added to those GDK already listens for.
    gdk_window_set_events(
        root, static_cast<GdkEventMask>(gdk_window_get_events(root) | GDK_STRUCTURE_MASK));
    // A null window makes the filter see events of windows GDK does not know, such as the tray's,
    // which belongs to another client.
    gdk_window_add_filter(nullptr, on_x_event, this);
    // A tray that is already running will not announce itself again, so its window is looked up
    // now.
    follow_xembed_tray();
  }
  // GLib calls one of the two handlers even if nobody owns the name at the start, so the first
  // answer does not depend on a watcher running.
  name_watch_ = g_bus_watch_name(G_BUS_TYPE_SESSION, kWatcher, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                 on_watcher_appeared, on_watcher_vanished, this, nullptr);
}

TrayHostWatch::~TrayHostWatch() {
  // No callback of the name watch or of the signal subscription runs after these calls.
  g_bus_unwatch_name(name_watch_);
  // Cancels a question still under way; its callback then returns without touching this object.
  forget_watcher();
  if (x11_) gdk_window_remove_filter(nullptr, on_x_event, this);
}

void TrayHostWatch::on_watcher_appeared(GDBusConnection* bus, const gchar*, const gchar*,
                                        gpointer self) {
  auto* watch = static_cast<TrayHostWatch*>(self);
  watch->forget_watcher();
  watch->bus_ = adopt(G_DBUS_CONNECTION(g_object_ref(bus)));
  watch->watcher_signals_ = g_dbus_connection_signal_subscribe(
      bus, kWatcher, kWatcher, nullptr, nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      on_watcher_signal, watch, nullptr);
  // Asked after subscribing, so a host that registers in between is not missed.
  watch->ask_host_registered();
}

void TrayHostWatch::on_watcher_vanished(GDBusConnection*, const gchar*, gpointer self) {
  auto* watch = static_cast<TrayHostWatch*>(self);
  watch->forget_watcher();
  // Set to false rather than left unknown: report() can then go on and let an XEmbed tray count
  // alone.
  watch->status_notifier_host_ = false;
  watch->report();
}

void TrayHostWatch::on_watcher_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                      const gchar* signal, GVariant*, gpointer self) {
  auto* watch = static_cast<TrayHostWatch*>(self);
  if (std::strcmp(signal, "StatusNotifierHostRegistered") == 0) {
    watch->status_notifier_host_ = true;
    watch->report();
  } else if (std::strcmp(signal, "StatusNotifierHostUnregistered") == 0) {
    watch->ask_host_registered();  // another host may still be there
  }
}

void TrayHostWatch::ask_host_registered() {
  // Only the latest question may set the state; an older reply could overwrite it with a stale
  // value.
  if (pending_) g_cancellable_cancel(pending_.get());
  pending_ = adopt(g_cancellable_new());
  g_dbus_connection_call(bus_.get(), kWatcher, kWatcherPath, "org.freedesktop.DBus.Properties",
                         "Get", g_variant_new("(ss)", kWatcher, "IsStatusNotifierHostRegistered"),
                         G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, pending_.get(),
                         on_host_registered, this);
}

void TrayHostWatch::on_host_registered(GObject* bus, GAsyncResult* result, gpointer self) {
  GError* raw_error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &raw_error);
  GErrorPtr error(raw_error);
  // A cancelled question belongs to a watcher that has gone, or to a watch that has.
  if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  // The pointer may be used only after the cancellation check, since a cancelled call can outlive
  // the object.
  auto* watch = static_cast<TrayHostWatch*>(self);
  bool registered = true;  // a watcher that cannot say is taken for its panel's own
  if (reply) {
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN))
      registered = g_variant_get_boolean(value);
    g_variant_unref(value);
    g_variant_unref(reply);
  }
  watch->status_notifier_host_ = registered;
  watch->report();
}

void TrayHostWatch::forget_watcher() {
  if (pending_) g_cancellable_cancel(std::exchange(pending_, nullptr).get());
  if (watcher_signals_)
    g_dbus_connection_signal_unsubscribe(bus_.get(), std::exchange(watcher_signals_, 0));
  // Dropped last, because unsubscribing needs the connection.
  bus_.reset();
}

GdkFilterReturn TrayHostWatch::on_x_event(GdkXEvent* native, GdkEvent*, gpointer self) {
  auto* watch = static_cast<TrayHostWatch*>(self);
  const auto* event = static_cast<const XEvent*>(native);
  // Other selection managers send MANAGER messages too; the second data item names the selection
  // taken, so only this screen's tray matches.
  const bool tray_started =
      event->type == ClientMessage && event->xclient.message_type == watch->manager_message_ &&
      static_cast<unsigned long>(event->xclient.data.l[1]) == watch->tray_selection_;
  const bool tray_ended = event->type == DestroyNotify && watch->xembed_tray_ != 0 &&
                          event->xdestroywindow.window == watch->xembed_tray_;
  if (tray_started || tray_ended) {
    // The owner is read afresh even when a tray ended, since a successor may already hold the
    // selection.
    watch->follow_xembed_tray();
    watch->report();
  }
  // The filter only observes; GDK still handles the event.
  return GDK_FILTER_CONTINUE;
}

// The owner's window tells when the tray ends; one that ends before it is watched is none.
void TrayHostWatch::follow_xembed_tray() {
  GdkDisplay* display = gdk_display_get_default();
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  xembed_tray_ = XGetSelectionOwner(x, tray_selection_);
  if (xembed_tray_ == 0) return;
  // The window belongs to another client and may vanish after the owner was read. Without the
  // trap, the resulting X error would end the program; with it, the pop returns nonzero and the
  // tray counts as absent.
  gdk_x11_display_error_trap_push(display);
  XSelectInput(x, xembed_tray_, StructureNotifyMask);
  if (gdk_x11_display_error_trap_pop(display) != 0) xembed_tray_ = 0;
}

void TrayHostWatch::report() {
  if (!status_notifier_host_) return;  // the bus has not answered yet
  const bool present = *status_notifier_host_ || xembed_tray_ != 0;
  // An empty reported_ equals neither value, so the first answer gets through even when it is
  // false. Later repeats stop here: if the watcher vanishes while an XEmbed tray runs, present
  // stays true and the handler is not called.
  if (reported_ == present) return;
  reported_ = present;
  if (on_change_) on_change_(present);
}

}  // namespace yf::linux_layer
