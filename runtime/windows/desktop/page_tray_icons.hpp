// Tray icons that pages create: each has its own hidden window for its pointer events and for
// the taskbar's re-creation broadcast.
#pragma once

#include <memory>
#include <string>

#include <yf/desktop.hpp>

namespace yf::windows_layer {

class Win32TrayIcons final : public TrayIcons {
 public:
  Result<std::unique_ptr<PageTrayIcon>> create(const std::string& id) override;
};

}  // namespace yf::windows_layer
