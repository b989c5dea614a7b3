// Process entry: describes the application to the shell, then builds and runs it.
#include <iostream>
#include <memory>

#include <yf/generated_pages.hpp>
#include <yf/platform.hpp>
#include <yf/shell.hpp>
#include <yf/single_instance.hpp>

#include "app_config.gen.hpp"
#include "main_window.hpp"
#include "permissions.gen.hpp"

namespace community {
// Without extern, a const at namespace scope would be private to this file instead of naming the
// icon data defined elsewhere.
extern const std::span<const std::uint8_t> kAppIconPng;
extern const std::span<const std::span<const std::uint8_t>> kWindowIconPngs;
}  // namespace community

int main(int argc, char** argv) {
  auto platform = yf::make_platform(argc, argv);

  yf::ShellBuilder builder;
  builder.facility(std::make_unique<yf::SingleInstanceFacility>(community::on_second_launch))
      .facility(yf::dialog_facility())
      .facility(yf::notification_facility())
      .facility(yf::opener_facility(/*intercept_links=*/true))
      .setup(community::setup_tray);

  // The config, pages and permissions are addresses of namespace-scope objects, so they stay valid
  // after this lambda has returned.
  auto make_context = []() -> yf::Result<yf::AppContext> {
    return yf::AppContext{
        .config = &yf::generated::kAppConfig,
        .pages = &yf::generated::kPageStore,
        .icon_png = community::kAppIconPng,
        .window_icon_pngs = community::kWindowIconPngs,
        .permissions = &yf::generated::kPermissions,
        .site_origin = yf::generated::kSiteOrigin,
    };
  };
  // The builder is moved from here and must not be used again; the platform is lent by reference
  // and stays main's until the run has returned.
  return yf::run_application(std::move(builder), make_context, *platform, std::cerr);
}
