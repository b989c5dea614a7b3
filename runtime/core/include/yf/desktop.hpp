// Desktop services of the platform that the built-in commands use: monitors and the pointer,
// named folders, image decoding, context menus and page-created tray icons. Each is a small
// interface that a platform layer implements; every call happens on the event-loop thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <yf/geometry.hpp>
#include <yf/image.hpp>
#include <yf/menu_tree.hpp>
#include <yf/result.hpp>

namespace yf {

class Window;

class Displays {
 public:
  virtual ~Displays() = default;
  virtual Result<std::vector<Monitor>> monitors() const = 0;
  // Nothing when the system names no primary monitor.
  virtual Result<std::optional<Monitor>> primary_monitor() const = 0;
  virtual Result<PhysicalPosition> cursor_position() const = 0;
};

// Folders of the user and of the system that pages may ask for by name.
enum class KnownFolder {
  home,
  desktop,
  document,
  download,
  audio,
  picture,
  video,
  public_share,
  template_,
  config,
  data,
  local_data,
  cache,
  runtime,
  font,
  executable,
  temp,
  resource,
};

class SystemFolders {
 public:
  virtual ~SystemFolders() = default;
  // An absolute path; an error when the system has no such folder for this user.
  virtual Result<std::string> folder(KnownFolder which) const = 0;
  virtual Result<std::string> working_directory() const = 0;
};

class ImageCodec {
 public:
  virtual ~ImageCodec() = default;
  // Decodes an image in any format the system reads (PNG, JPEG, ICO, ...).
  virtual Result<RgbaImage> decode(std::span<const std::uint8_t> encoded) const = 0;
  virtual Result<RgbaImage> decode_file(const std::string& path) const = 0;
};

class ContextMenus {
 public:
  virtual ~ContextMenus() = default;
  // Pops `menu` up in `window`, at `position` inside it (physical pixels) or at the pointer.
  virtual Result<void> popup(const MenuTree& menu, Window& window,
                             std::optional<PhysicalPosition> position,
                             MenuActivation on_activate) = 0;
};

// A tray icon that a page created. It disappears when the object is destroyed.
class PageTrayIcon {
 public:
  virtual ~PageTrayIcon() = default;
  virtual Result<void> set_icon(std::optional<RgbaImage> icon) = 0;
  virtual Result<void> set_menu(std::optional<MenuTree> menu, MenuActivation on_activate) = 0;
  virtual Result<void> set_tooltip(std::optional<std::string> text) = 0;
  virtual Result<void> set_title(std::optional<std::string> text) = 0;
  virtual Result<void> set_visible(bool visible) = 0;
  // Where the icon's image file goes for notification hosts that read icons by path.
  virtual Result<void> set_temp_dir_path(std::optional<std::string> path) = 0;
  // Template images are drawn by the system in its own colours where the system knows them.
  virtual Result<void> set_icon_as_template(bool as_template) = 0;
  virtual Result<void> set_show_menu_on_left_click(bool enabled) = 0;
};

class TrayIcons {
 public:
  virtual ~TrayIcons() = default;
  // `id` is unique among the application's tray icons.
  virtual Result<std::unique_ptr<PageTrayIcon>> create(const std::string& id) = 0;
};

}  // namespace yf
