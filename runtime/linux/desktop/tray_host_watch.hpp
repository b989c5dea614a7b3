// Whether anything on the desktop can show a tray icon: a StatusNotifier host registered with the
// watcher on the session bus (org.kde.StatusNotifierWatcher, its IsStatusNotifierHostRegistered
// and host signals), or on X11 an XEmbed tray, the owner of the screen's _NET_SYSTEM_TRAY_S<n>
// selection (announced by a MANAGER message on the root window, gone with its window).
#pragma once

#include <gdk/gdk.h>
#include <gio/gio.h>

#include <functional>
#include <optional>

#include "support/gobject_ptr.hpp"

namespace yf::linux_layer {

class TrayHostWatch {
 public:
  using Handler = std::function<void(bool present)>;

  // `on_change` hears the first answer, once the session bus has told whether its watcher runs,
  // and then each change.
  explicit TrayHostWatch(Handler on_change);
  ~TrayHostWatch();
  TrayHostWatch(const TrayHostWatch&) = delete;
  TrayHostWatch& operator=(const TrayHostWatch&) = delete;

 private:
  static void on_watcher_appeared(GDBusConnection* bus, const gchar*, const gchar*, gpointer self);
  static void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer self);
  static void on_watcher_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                const gchar* signal, GVariant*, gpointer self);
  static void on_host_registered(GObject* bus, GAsyncResult* result, gpointer self);
  static GdkFilterReturn on_x_event(GdkXEvent* event, GdkEvent*, gpointer self);

  void ask_host_registered();
  void forget_watcher();
  void follow_xembed_tray();
  void report();

  Handler on_change_;
  guint name_watch_ = 0;
  GObjectPtr<GDBusConnection> bus_;  // while the watcher runs
  guint watcher_signals_ = 0;
  GObjectPtr<GCancellable> pending_;          // the question to the watcher that runs now
  std::optional<bool> status_notifier_host_;  // unknown until the bus has answered
  // X11 only: the selection and the window that owns it (0: no XEmbed tray).
  bool x11_ = false;
  unsigned long tray_selection_ = 0;
  unsigned long manager_message_ = 0;
  unsigned long xembed_tray_ = 0;
  std::optional<bool> reported_;
};

}  // namespace yf::linux_layer
