// The desktop services that the built-in commands use, on Windows: monitors and the pointer,
// named folders, context menus and the system's opener. (Tray icons that pages create are in
// page_tray_icons.hpp.)
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include <yf/desktop.hpp>
#include <yf/facility_services.hpp>

namespace yf::windows_layer {

// The monitor as the core describes it; nothing for a handle the system no longer knows.
std::optional<Monitor> describe_monitor(HMONITOR monitor);

class Win32Displays final : public Displays {
 public:
  Result<std::vector<Monitor>> monitors() const override;
  Result<std::optional<Monitor>> primary_monitor() const override;
  Result<PhysicalPosition> cursor_position() const override;
};

class Win32Folders final : public SystemFolders {
 public:
  Result<std::string> folder(KnownFolder which) const override;
  Result<std::string> working_directory() const override;
};

class Win32ContextMenus final : public ContextMenus {
 public:
  Result<void> popup(const MenuTree& menu, Window& window, std::optional<PhysicalPosition> position,
                     MenuActivation on_activate) override;
};

// Opens URLs with their default handler and shows files in Explorer.
class ShellOpener final : public OpenerService {
 public:
  Result<void> open_url(const std::string& url) override;
  Result<void> reveal(const std::string& path) override;
};

}  // namespace yf::windows_layer
