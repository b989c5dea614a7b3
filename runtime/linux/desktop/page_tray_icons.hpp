// Tray icons that pages create, through the same StatusNotifier indicator library as the
// application's own tray icon. Their images are written as PNG files, since notification hosts
// load icons by path.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include <yf/desktop.hpp>

namespace yf::linux_layer {

class PageTrayIcons final : public TrayIcons {
 public:
  // `default_png` is the image of an icon until the page sets one; `icon_dir` is the private
  // folder for image files until a page names another.
  PageTrayIcons(std::string application_id, std::span<const std::uint8_t> default_png,
                std::string icon_dir)
      : application_id_(std::move(application_id)),
        default_png_(default_png),
        icon_dir_(std::move(icon_dir)) {}

  Result<std::unique_ptr<PageTrayIcon>> create(const std::string& id) override;

 private:
  std::string application_id_;
  std::span<const std::uint8_t> default_png_;
  std::string icon_dir_;
  std::uint64_t created_ = 0;
};

}  // namespace yf::linux_layer
