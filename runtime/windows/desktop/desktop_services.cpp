#include "desktop/desktop_services.hpp"

#include <shellapi.h>
#include <shlobj.h>

#include <memory>

#include "support/process.hpp"
#include "support/wide_text.hpp"
#include "window/app_window.hpp"
#include "window/display_scale.hpp"
#include "window/native_menu.hpp"

namespace yf::windows_layer {
namespace {

PhysicalSize size_of(const RECT& rect) {
  return {static_cast<std::uint32_t>(rect.right - rect.left),
          static_cast<std::uint32_t>(rect.bottom - rect.top)};
}

struct CoTaskMemFreeDeleter {
  void operator()(void* memory) const { CoTaskMemFree(memory); }
};

Result<std::string> known_folder(const KNOWNFOLDERID& id, std::string_view name) {
  wchar_t* path = nullptr;
  const HRESULT result = SHGetKnownFolderPath(id, 0, nullptr, &path);
  const std::unique_ptr<wchar_t, CoTaskMemFreeDeleter> owner(path);
  if (FAILED(result) || !path)
    return Error{"the system has no " + std::string(name) + " folder for this user"};
  return narrow(path);
}

std::string parent_folder(const std::string& path) {
  const auto separator = path.find_last_of("\\/");
  return separator == std::string::npos ? path : path.substr(0, separator);
}

}  // namespace

std::optional<Monitor> describe_monitor(HMONITOR handle) {
  MONITORINFOEXW info{};
  info.cbSize = sizeof(info);
  if (!handle || !GetMonitorInfoW(handle, &info)) return std::nullopt;
  Monitor monitor;
  monitor.name = narrow(info.szDevice);
  monitor.position = {info.rcMonitor.left, info.rcMonitor.top};
  monitor.size = size_of(info.rcMonitor);
  monitor.work_area_position = {info.rcWork.left, info.rcWork.top};
  monitor.work_area_size = size_of(info.rcWork);
  monitor.scale_factor = scale_factor_of(monitor_dpi(handle));
  return monitor;
}

Result<std::vector<Monitor>> Win32Displays::monitors() const {
  std::vector<Monitor> all;
  EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR handle, HDC, LPRECT, LPARAM data) -> BOOL {
        if (auto monitor = describe_monitor(handle))
          reinterpret_cast<std::vector<Monitor>*>(data)->push_back(std::move(*monitor));
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&all));
  return all;
}

Result<std::optional<Monitor>> Win32Displays::primary_monitor() const {
  // The primary monitor is the one holding the origin of the virtual screen.
  return describe_monitor(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTONULL));
}

Result<PhysicalPosition> Win32Displays::cursor_position() const {
  POINT pointer{};
  if (!GetCursorPos(&pointer))
    return Error{"the pointer's position is unknown: " + system_message(GetLastError())};
  return PhysicalPosition{pointer.x, pointer.y};
}

Result<std::string> Win32Folders::folder(KnownFolder which) const {
  switch (which) {
    case KnownFolder::home:
      return known_folder(FOLDERID_Profile, "home");
    case KnownFolder::desktop:
      return known_folder(FOLDERID_Desktop, "desktop");
    case KnownFolder::document:
      return known_folder(FOLDERID_Documents, "documents");
    case KnownFolder::download:
      return known_folder(FOLDERID_Downloads, "downloads");
    case KnownFolder::audio:
      return known_folder(FOLDERID_Music, "music");
    case KnownFolder::picture:
      return known_folder(FOLDERID_Pictures, "pictures");
    case KnownFolder::video:
      return known_folder(FOLDERID_Videos, "videos");
    case KnownFolder::public_share:
      return known_folder(FOLDERID_Public, "public");
    case KnownFolder::template_:
      return known_folder(FOLDERID_Templates, "templates");
    case KnownFolder::config:
    case KnownFolder::data:
      return known_folder(FOLDERID_RoamingAppData, "application data");
    case KnownFolder::local_data:
    case KnownFolder::cache:
      return known_folder(FOLDERID_LocalAppData, "local application data");
    case KnownFolder::font:
      return known_folder(FOLDERID_Fonts, "fonts");
    case KnownFolder::temp: {
      wchar_t path[MAX_PATH + 1]{};
      const DWORD length = GetTempPathW(MAX_PATH + 1, path);
      if (length == 0 || length > MAX_PATH) return Error{"the system has no temporary folder"};
      std::wstring_view folder(path, length);
      if (folder.size() > 3 && folder.back() == L'\\') folder.remove_suffix(1);
      return narrow(folder);
    }
    case KnownFolder::resource: {
      auto executable = read_executable_path();
      if (!executable) return Error{"the executable's folder is unknown"};
      return parent_folder(*executable);
    }
    case KnownFolder::runtime:
    case KnownFolder::executable:
      break;
  }
  return Error{"Windows has no such folder"};
}

Result<std::string> Win32Folders::working_directory() const {
  LaunchInfo launch = read_launch_info();
  if (launch.working_directory.empty()) return Error{"the working directory is unknown"};
  return launch.working_directory;
}

Result<void> Win32ContextMenus::popup(const MenuTree& menu, Window& window,
                                      std::optional<PhysicalPosition> position,
                                      MenuActivation on_activate) {
  auto* native_window = dynamic_cast<Win32AppWindow*>(&window);
  if (!native_window || !native_window->alive()) return Error{"the window is gone"};
  auto native = build_native_menu(menu, MenuKind::popup);
  if (!native) return native.error();
  POINT point{};
  if (position) {
    point = {position->x, position->y};
    ClientToScreen(native_window->handle(), &point);
  } else {
    GetCursorPos(&point);
  }
  const UINT chosen = static_cast<UINT>(TrackPopupMenuEx(
      native->menu.get(),
      TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, point.x,
      point.y, native_window->handle(), nullptr));
  if (auto id = native->entry(chosen); id && on_activate) on_activate(*id);
  return success();
}

namespace {

// ShellExecute answers a number above 32 for success.
Result<void> shell_execute(const wchar_t* file, const wchar_t* parameters, std::string_view what) {
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", file, parameters, nullptr, SW_SHOWNORMAL));
  if (result <= 32)
    return Error{"cannot open " + std::string(what) + ": " +
                 system_message(static_cast<DWORD>(result))};
  return success();
}

}  // namespace

Result<void> ShellOpener::open_url(const std::string& url) {
  return shell_execute(widen(url).c_str(), nullptr, url);
}

Result<void> ShellOpener::reveal(const std::string& path) {
  if (GetFileAttributesW(widen(path).c_str()) == INVALID_FILE_ATTRIBUTES)
    return Error{"no such file: " + path};
  const std::wstring select = L"/select,\"" + widen(path) + L"\"";
  return shell_execute(L"explorer.exe", select.c_str(), path);
}

}  // namespace yf::windows_layer
