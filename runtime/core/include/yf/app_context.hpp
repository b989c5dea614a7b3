// The fixed data from which the shell is built.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include <yf/config.hpp>
#include <yf/page_store.hpp>
#include <yf/permissions.hpp>

namespace yf {

struct AppContext {
  const AppConfig* config = nullptr;
  const PageStore* pages = nullptr;
  // The application icon as a PNG image: the windows' default icon and the tray icon's image.
  std::span<const std::uint8_t> icon_png{};
  // The same icon at its sizes as PNG images, smallest first, for the windows' icon list where the
  // platform takes one; empty: icon_png alone.
  std::span<const std::span<const std::uint8_t>> window_icon_pngs{};
  // Which commands pages may call; null: none.
  const PermissionSet* permissions = nullptr;
  // The community site's origin that the start page hands over to; empty: none.
  std::string_view site_origin{};
};

}  // namespace yf
