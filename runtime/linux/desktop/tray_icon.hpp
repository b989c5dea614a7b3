// The notification-area icon with its menu (StatusNotifierItem, or an XEmbed status icon where no
// StatusNotifier host runs), made only while a host can show it: with none, nothing of it exists
// but its image file, and it is made when one appears and released when the last one goes.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <span>
#include <string>

#include <yf/app.hpp>

#include "desktop/tray_host_watch.hpp"
#include "support/gobject_ptr.hpp"
#include "support/signal_connection.hpp"

namespace yf::linux_layer {

class TrayIcon {
 public:
  // `icon_png` is written to `icon_dir` (a private folder), since the notification host loads
  // icons by file. The icon stays, whenever a host can show it, until the object is destroyed.
  static Result<std::unique_ptr<TrayIcon>> create(TrayIconDefinition definition, App& app,
                                                  std::string_view id,
                                                  std::span<const std::uint8_t> icon_png,
                                                  const std::string& icon_dir);
  struct Key {
   private:
    Key() = default;
    friend class TrayIcon;
  };
  TrayIcon(Key, TrayIconDefinition definition, App& app);
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

 private:
  static void on_item_activated(GtkMenuItem* item, gpointer self);
  void follow_hosts(bool present);
  Result<void> show();
  void release();

  TrayIconDefinition definition_;
  App& app_;
  std::string id_;
  std::string icon_name_;
  std::string icon_dir_;
  std::string icon_file_;
  GObjectPtr<GObject> indicator_;
  GObjectPtr<GtkWidget> menu_;
  // The menu may outlive the icon (the host or GTK may hold it): its items call this object only
  // while it exists.
  SignalConnections item_handlers_;
  bool said_unavailable_ = false;
  std::unique_ptr<TrayHostWatch> hosts_;  // last: it calls the members above
};

}  // namespace yf::linux_layer
