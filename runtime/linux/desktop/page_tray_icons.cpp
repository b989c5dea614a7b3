#include "desktop/page_tray_icons.hpp"

#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "desktop/images.hpp"
#include "desktop/tray_host_watch.hpp"
#include "support/gobject_ptr.hpp"
#include "window/menus.hpp"

namespace yf::linux_layer {
namespace {

// The indicator looks its folder up in the icon theme's search path (see the application's tray).
void add_to_icon_search_path(const std::string& folder) {
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  gchar** paths = nullptr;
  gint count = 0;
  gtk_icon_theme_get_search_path(theme, &paths, &count);
  bool present = false;
  for (gint i = 0; i < count; ++i) present = present || folder == paths[i];
  g_strfreev(paths);
  if (!present) gtk_icon_theme_append_search_path(theme, folder.c_str());
}

// A page's icon keeps what the page set; its indicator exists only while a host can show it.
class IndicatorTrayIcon final : public PageTrayIcon {
 public:
  IndicatorTrayIcon(std::string native_id, std::span<const std::uint8_t> default_png,
                    std::string icon_dir)
      : native_id_(std::move(native_id)),
        default_png_(default_png.begin(), default_png.end()),
        icon_dir_(std::move(icon_dir)) {}

  ~IndicatorTrayIcon() override {
    hosts_.reset();
    release();
    remove_icon_file();
  }

  Result<void> start() {
    auto written = write_icon();
    if (!written) return written;
    hosts_ = std::make_unique<TrayHostWatch>([this](bool present) {
      if (present)
        show();
      else
        release();
    });
    return success();
  }

  Result<void> set_icon(std::optional<RgbaImage> icon) override {
    if (icon) {
      auto pixbuf = to_pixbuf(*icon);
      if (!pixbuf) return Error{"cannot use the image as an icon"};
      gchar* raw_png = nullptr;
      gsize size = 0;
      GError* raw_error = nullptr;
      const bool saved =
          gdk_pixbuf_save_to_buffer(pixbuf.get(), &raw_png, &size, "png", &raw_error, nullptr);
      GCharPtr png(raw_png);
      GErrorPtr error(raw_error);
      if (!saved)
        return Error{std::string("cannot encode the icon") +
                     (error ? std::string(": ") + error->message : std::string())};
      png_.assign(png.get(), png.get() + size);
    } else {
      png_.clear();  // back to the application's icon
    }
    return show_icon();
  }

  Result<void> set_menu(std::optional<MenuTree> menu, MenuActivation on_activate) override {
    menu_tree_ = std::move(menu);
    on_activate_ = std::move(on_activate);
    if (indicator_) attach_menu();
    return success();
  }

  // The indicator protocol's title is what hosts show as the item's tooltip.
  Result<void> set_tooltip(std::optional<std::string> text) override {
    tooltip_ = std::move(text);
    if (indicator_) app_indicator_set_title(indicator(), tooltip_ ? tooltip_->c_str() : nullptr);
    return success();
  }

  // The text shown beside the icon.
  Result<void> set_title(std::optional<std::string> text) override {
    title_ = std::move(text);
    if (indicator_) app_indicator_set_label(indicator(), title_ ? title_->c_str() : "", nullptr);
    return success();
  }

  Result<void> set_visible(bool visible) override {
    visible_ = visible;
    if (indicator_) app_indicator_set_status(indicator(), status());
    return success();
  }

  Result<void> set_temp_dir_path(std::optional<std::string> path) override {
    if (!path) return success();
    if (!g_path_is_absolute(path->c_str()) || !g_file_test(path->c_str(), G_FILE_TEST_IS_DIR))
      return Error{"the icon folder must be an existing folder given by an absolute path"};
    const std::string previous_dir = icon_dir_;
    icon_dir_ = *path;
    if (auto shown = show_icon(); !shown) {
      icon_dir_ = previous_dir;
      return shown;
    }
    return success();
  }

  // Hosts on this platform draw icons as they are; the flag is kept for a later icon.
  Result<void> set_icon_as_template(bool as_template) override {
    as_template_ = as_template;
    return success();
  }

  // StatusNotifier hosts decide what a left click does; most open the menu.
  Result<void> set_show_menu_on_left_click(bool enabled) override {
    menu_on_left_click_ = enabled;
    return success();
  }

 private:
  AppIndicator* indicator() const { return APP_INDICATOR(indicator_.get()); }
  AppIndicatorStatus status() const {
    return visible_ ? APP_INDICATOR_STATUS_ACTIVE : APP_INDICATOR_STATUS_PASSIVE;
  }

  // Made with what the page has set so far, once a host can show it.
  void show() {
    if (indicator_) return;
    add_to_icon_search_path(icon_dir_);
    AppIndicator* created =
        app_indicator_new_with_path(native_id_.c_str(), icon_file_.c_str(),
                                    APP_INDICATOR_CATEGORY_APPLICATION_STATUS, icon_dir_.c_str());
    if (!created) {
      g_printerr("yaofan-community: cannot create a page's tray icon\n");
      return;
    }
    indicator_.reset(G_OBJECT(created));
    if (tooltip_) app_indicator_set_title(indicator(), tooltip_->c_str());
    if (title_) app_indicator_set_label(indicator(), title_->c_str(), nullptr);
    attach_menu();  // hosts show an indicator only once it has a menu
    app_indicator_set_status(indicator(), status());
  }

  void release() {
    if (!indicator_) return;
    // Passive first, so the host drops the item before the object goes away.
    app_indicator_set_status(indicator(), APP_INDICATOR_STATUS_PASSIVE);
    indicator_.reset();
  }

  void attach_menu() {
    GtkWidget* replacement = gtk_menu_new();
    if (menu_tree_)
      fill_menu_shell(GTK_MENU_SHELL(replacement), *menu_tree_, on_activate_, nullptr);
    app_indicator_set_menu(indicator(), GTK_MENU(replacement));  // drops the old menu
  }

  // Writes the current image under a new name (hosts cache icons by name) and removes the old.
  Result<void> write_icon() {
    const std::span<const std::uint8_t> bytes =
        png_.empty() ? std::span<const std::uint8_t>(default_png_) : std::span(png_);
    const std::string name = native_id_ + "-" + std::to_string(++icon_serial_);
    const std::string file = icon_dir_ + "/" + name + ".png";
    GError* raw_error = nullptr;
    if (g_mkdir_with_parents(icon_dir_.c_str(), 0700) != 0 ||
        !g_file_set_contents(file.c_str(), reinterpret_cast<const gchar*>(bytes.data()),
                             static_cast<gssize>(bytes.size()), &raw_error)) {
      GErrorPtr error(raw_error);
      return Error{"cannot write the tray icon to " + file +
                   (error ? std::string(": ") + error->message : std::string())};
    }
    remove_icon_file();
    icon_file_ = file;
    return success();
  }

  Result<void> show_icon() {
    if (auto written = write_icon(); !written) return written;
    if (!indicator_) return success();
    add_to_icon_search_path(icon_dir_);
    app_indicator_set_icon_theme_path(indicator(), icon_dir_.c_str());
    // By full path: the icon theme keeps the folder's listing from before the file existed.
    app_indicator_set_icon_full(indicator(), icon_file_.c_str(), native_id_.c_str());
    return success();
  }

  void remove_icon_file() {
    if (!icon_file_.empty()) g_remove(icon_file_.c_str());
    icon_file_.clear();
  }

  std::string native_id_;
  std::vector<std::uint8_t> default_png_;
  std::vector<std::uint8_t> png_;  // the page's image, PNG-encoded; empty: the default
  std::string icon_dir_;
  std::string icon_file_;
  std::uint64_t icon_serial_ = 0;
  std::optional<MenuTree> menu_tree_;
  MenuActivation on_activate_;
  std::optional<std::string> tooltip_;
  std::optional<std::string> title_;
  bool visible_ = true;
  bool as_template_ = false;
  bool menu_on_left_click_ = true;
  GObjectPtr<GObject> indicator_;
  std::unique_ptr<TrayHostWatch> hosts_;  // last: it calls the members above
};

}  // namespace

Result<std::unique_ptr<PageTrayIcon>> PageTrayIcons::create(const std::string&) {
  if (icon_dir_.empty()) return Error{"there is no private folder for tray icon images"};
  // The page's id may hold anything; the native id and file names use a counter instead.
  auto icon = std::make_unique<IndicatorTrayIcon>(
      application_id_ + "-page-tray-" + std::to_string(++created_), default_png_, icon_dir_);
  if (auto started = icon->start(); !started) return started.error();
  return std::unique_ptr<PageTrayIcon>(std::move(icon));
}

}  // namespace yf::linux_layer
