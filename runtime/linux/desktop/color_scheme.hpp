// The desktop's colour scheme as the settings portal reports it (org.freedesktop.portal.Settings,
// key color-scheme of org.freedesktop.appearance, which GNOME 42 and later and KDE set), followed
// while the client runs: "prefer dark" asks GTK for the dark variant of its theme, which colours
// the windows and which the engine reports to pages as prefers-color-scheme; "prefer light" asks
// for the light one, and "no preference" leaves GTK's own setting. Without a portal on the
// session bus GTK's theme alone decides, as before.
#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>

#include "support/gobject_ptr.hpp"
#include "support/signal_connection.hpp"

namespace yf::linux_layer {

class ColorSchemeFollower {
 public:
  // Asks the portal without waiting for it: a window shown meanwhile turns dark when it answers.
  ColorSchemeFollower();
  ~ColorSchemeFollower();
  ColorSchemeFollower(const ColorSchemeFollower&) = delete;
  ColorSchemeFollower& operator=(const ColorSchemeFollower&) = delete;

 private:
  static void on_proxy(GObject*, GAsyncResult* result, gpointer self);
  static void on_read(GObject* proxy, GAsyncResult* result, gpointer self);
  static void on_signal(GDBusProxy*, const gchar* sender, const gchar* signal, GVariant* parameters,
                        gpointer self);
  void apply(GVariant* value);

  GObjectPtr<GCancellable> cancel_;
  GObjectPtr<GDBusProxy> portal_;
  SignalConnection changes_;
  gboolean gtk_prefers_dark_ = FALSE;  // GTK's own setting, for "no preference"
};

}  // namespace yf::linux_layer
