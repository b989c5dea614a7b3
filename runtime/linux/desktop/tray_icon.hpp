// The notification-area icon with its menu (StatusNotifierItem, or an XEmbed status icon where no
// StatusNotifier host runs).
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <span>
#include <string>

#include <yf/app.hpp>

#include "support/gobject_ptr.hpp"
#include "support/signal_connection.hpp"

namespace yf::linux_layer {

class TrayIcon {
 public:
  // `icon_png` is written to `icon_dir` (a private folder), since the notification host loads
  // icons by file. The icon stays until the object is destroyed.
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

  TrayIconDefinition definition_;
  App& app_;
  GObjectPtr<GObject> indicator_;
  GtkWidget* menu_ = nullptr;  // owned by the indicator once attached
  std::string icon_file_;
  // The menu may outlive the icon (the host or GTK may hold it): its items call this object only
  // while it exists.
  SignalConnections item_handlers_;
};

}  // namespace yf::linux_layer
