#include "tray_icon.hpp"

#include <libayatana-appindicator/app-indicator.h>

#include <unistd.h>

#include <cstdio>

#include "private_folder.hpp"

namespace yf::linux_layer {

TrayIcon::TrayIcon(Key, TrayIconDefinition definition, App& app)
    : definition_(std::move(definition)), app_(app) {}

Result<std::unique_ptr<TrayIcon>> TrayIcon::create(TrayIconDefinition definition, App& app,
                                                   std::string_view id,
                                                   std::span<const std::uint8_t> icon_png,
                                                   const std::string& icon_dir) {
  auto tray = std::make_unique<TrayIcon>(Key{}, std::move(definition), app);

  // One image per process: an instance on its way out removes its own, never a newer one's.
  const std::string icon_name = std::string(id) + "-tray-" + std::to_string(::getpid());
  tray->icon_file_ = icon_dir + "/" + icon_name + ".png";
  if (auto dir = ensure_private_dir(icon_dir); !dir) return dir.error();
  if (auto written = write_private_file(tray->icon_file_, icon_png); !written)
    return Error{"cannot write the tray icon: " + written.error().message};

  GtkWidget* menu = gtk_menu_new();
  for (const MenuItem& item : tray->definition_.menu.items) {
    GtkWidget* widget = gtk_menu_item_new_with_label(item.text.c_str());
    gtk_widget_set_sensitive(widget, item.enabled);
    g_object_set_data_full(G_OBJECT(widget), "yf-item-id", g_strdup(item.id.c_str()), g_free);
    g_signal_connect(widget, "activate", G_CALLBACK(on_item_activated), tray.get());
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
  }
  gtk_widget_show_all(menu);
  tray->menu_ = menu;

  // The indicator looks its folder up in the icon theme's search path and reads past the end of
  // that list when the folder is missing from it, so the folder goes there first.
  gtk_icon_theme_append_search_path(gtk_icon_theme_get_default(), icon_dir.c_str());
  AppIndicator* indicator =
      app_indicator_new_with_path(std::string(id).c_str(), icon_name.c_str(),
                                  APP_INDICATOR_CATEGORY_APPLICATION_STATUS, icon_dir.c_str());
  if (!indicator) return Error{"cannot create the tray icon"};
  tray->indicator_.reset(G_OBJECT(indicator));
  app_indicator_set_menu(indicator, GTK_MENU(menu));
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  return tray;
}

TrayIcon::~TrayIcon() {
  if (indicator_) {
    // Passive first, so the host drops the item before the object goes away.
    app_indicator_set_status(APP_INDICATOR(indicator_.get()), APP_INDICATOR_STATUS_PASSIVE);
    indicator_.reset();
  }
  if (!icon_file_.empty()) std::remove(icon_file_.c_str());
}

void TrayIcon::on_item_activated(GtkMenuItem* item, gpointer self) {
  auto* tray = static_cast<TrayIcon*>(self);
  const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "yf-item-id"));
  if (id && tray->definition_.on_menu_event) tray->definition_.on_menu_event(tray->app_, id);
}

}  // namespace yf::linux_layer
