#include "desktop/tray_icon.hpp"

#include <libayatana-appindicator/app-indicator.h>

#include <unistd.h>

#include <cstdio>

#include "instance/private_folder.hpp"

namespace yf::linux_layer {
namespace {

// The indicator with its fallback, GTK's XEmbed status icon, made only where no notification-area
// host is on the session bus: a host gets the icon by name and folder over D-Bus, so GTK's icon
// theme, which only the status icon reads, is loaded only for the fallback.
struct FallbackIndicator {
  AppIndicator parent;
};
struct FallbackIndicatorClass {
  AppIndicatorClass parent_class;
};
G_DEFINE_TYPE(FallbackIndicator, fallback_indicator, APP_INDICATOR_TYPE)

GtkStatusIcon* make_status_icon(AppIndicator* indicator) {
  // The indicator looks its folder up in the icon theme's search path and reads past the end of
  // that list when the folder is missing from it, so the folder goes there first.
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  const char* folder = app_indicator_get_icon_theme_path(indicator);
  gchar** path = nullptr;
  gint count = 0;
  gtk_icon_theme_get_search_path(theme, &path, &count);
  bool listed = false;
  for (gint i = 0; i < count && !listed; ++i) listed = folder && g_str_equal(path[i], folder);
  g_strfreev(path);
  if (folder && !listed) gtk_icon_theme_append_search_path(theme, folder);
  GtkStatusIcon* icon = APP_INDICATOR_CLASS(fallback_indicator_parent_class)->fallback(indicator);
  // A host reads the item's title; the status icon shows it when the pointer rests on it.
  if (icon && app_indicator_get_title(indicator))
    g_object_set(icon, "tooltip-text", app_indicator_get_title(indicator), nullptr);
  return icon;
}

void fallback_indicator_class_init(FallbackIndicatorClass* type) {
  APP_INDICATOR_CLASS(type)->fallback = make_status_icon;
}

void fallback_indicator_init(FallbackIndicator*) {}

}  // namespace

TrayIcon::TrayIcon(Key, TrayIconDefinition definition, App& app)
    : definition_(std::move(definition)), app_(app) {}

Result<std::unique_ptr<TrayIcon>> TrayIcon::create(TrayIconDefinition definition, App& app,
                                                   std::string_view id,
                                                   std::span<const std::uint8_t> icon_png,
                                                   const std::string& icon_dir) {
  auto tray = std::make_unique<TrayIcon>(Key{}, std::move(definition), app);
  tray->id_ = std::string(id);
  tray->icon_dir_ = icon_dir;

  // One image per process: an instance on its way out removes its own, never a newer one's.
  tray->icon_name_ = tray->id_ + "-tray-" + std::to_string(::getpid());
  tray->icon_file_ = icon_dir + "/" + tray->icon_name_ + ".png";
  if (auto dir = ensure_private_dir(icon_dir); !dir) return dir.error();
  if (auto written = write_private_file(tray->icon_file_, icon_png); !written)
    return Error{"cannot write the tray icon: " + written.error().message};

  TrayIcon* self = tray.get();
  tray->hosts_ =
      std::make_unique<TrayHostWatch>([self](bool present) { self->follow_hosts(present); });
  return tray;
}

TrayIcon::~TrayIcon() {
  hosts_.reset();
  release();
  if (!icon_file_.empty()) std::remove(icon_file_.c_str());
}

void TrayIcon::follow_hosts(bool present) {
  if (!present) {
    release();
    if (!std::exchange(said_unavailable_, true))
      g_printerr(
          "yaofan-community: the tray is unavailable: no notification-area host runs; "
          "the icon appears when one starts\n");
    return;
  }
  if (indicator_) return;
  if (auto shown = show(); !shown) {
    release();
    g_printerr("yaofan-community: %s\n", shown.error().message.c_str());
  }
}

Result<void> TrayIcon::show() {
  GtkWidget* menu = gtk_menu_new();
  menu_.reset(GTK_WIDGET(g_object_ref_sink(menu)));
  for (const MenuItem& item : definition_.menu.items) {
    GtkWidget* widget = gtk_menu_item_new_with_label(item.text.c_str());
    gtk_widget_set_sensitive(widget, item.enabled);
    g_object_set_data_full(G_OBJECT(widget), "yf-item-id", g_strdup(item.id.c_str()), g_free);
    item_handlers_.connect(widget, "activate", G_CALLBACK(on_item_activated), this);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
  }
  gtk_widget_show_all(menu);

  // The properties of app_indicator_new_with_path, on the type with the lazy fallback.
  auto* indicator = static_cast<AppIndicator*>(g_object_new(
      fallback_indicator_get_type(), "id", id_.c_str(), "category", "ApplicationStatus",
      "icon-name", icon_name_.c_str(), "icon-theme-path", icon_dir_.c_str(), nullptr));
  if (!indicator) return Error{"cannot create the tray icon"};
  indicator_.reset(G_OBJECT(indicator));
  // The item's name for the host, which shows it where the item has no tooltip of its own
  // (the indicator library offers none).
  const std::string title = definition_.tooltip.value_or(std::string(app_.config().product_name));
  app_indicator_set_title(indicator, title.c_str());
  app_indicator_set_menu(indicator, GTK_MENU(menu));
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  return success();
}

void TrayIcon::release() {
  if (indicator_) {
    // Passive first, so the host drops the item before the object goes away.
    app_indicator_set_status(APP_INDICATOR(indicator_.get()), APP_INDICATOR_STATUS_PASSIVE);
    indicator_.reset();
  }
  item_handlers_.disconnect_all();
  // The menu's own popup window holds it: destroyed, it lets go of its items.
  if (menu_) gtk_widget_destroy(std::exchange(menu_, nullptr).get());
}

void TrayIcon::on_item_activated(GtkMenuItem* item, gpointer self) {
  auto* tray = static_cast<TrayIcon*>(self);
  const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "yf-item-id"));
  if (id && tray->definition_.on_menu_event) tray->definition_.on_menu_event(tray->app_, id);
}

}  // namespace yf::linux_layer
