#include "desktop/page_tray_icons.hpp"

#include <windows.h>

#include <shellapi.h>

#include <optional>

#include "support/rgba_icon.hpp"
#include "support/unique_handle.hpp"
#include "support/wide_text.hpp"
#include "window/native_menu.hpp"

namespace yf::windows_layer {
namespace {

constexpr wchar_t kPageTrayWindowClass[] = L"yf-page-tray-icon";
constexpr UINT kIconEvent = WM_APP + 1;

class Win32PageTrayIcon final : public PageTrayIcon {
 public:
  static Result<std::unique_ptr<PageTrayIcon>> create() {
    HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = module;
    window_class.lpszClassName = kPageTrayWindowClass;
    if (!RegisterClassExW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
      return Error{"cannot register the tray window class: " + system_message(GetLastError())};
    auto icon = std::make_unique<Win32PageTrayIcon>();
    icon->window_.reset(CreateWindowExW(0, kPageTrayWindowClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                        nullptr, module, icon.get()));
    if (!icon->window_)
      return Error{"cannot create the tray window: " + system_message(GetLastError())};
    NOTIFYICONDATAW& data = icon->data_;
    data.cbSize = sizeof(data);
    data.hWnd = icon->window_.get();
    data.uID = 1;
    data.uFlags = NIF_MESSAGE;
    data.uCallbackMessage = kIconEvent;
    if (!icon->update(NIM_ADD)) return Error{"cannot add the icon to the notification area"};
    return std::unique_ptr<PageTrayIcon>(std::move(icon));
  }

  ~Win32PageTrayIcon() override {
    if (shown_) Shell_NotifyIconW(NIM_DELETE, &data_);
    if (window_) SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
  }

  Result<void> set_icon(std::optional<RgbaImage> image) override {
    UniqueIcon icon;
    if (image) {
      auto made = icon_from_rgba(*image);
      if (!made) return made.error();
      icon = std::move(made).value();
    }
    data_.hIcon = icon.get();
    data_.uFlags = icon ? data_.uFlags | NIF_ICON : data_.uFlags & ~static_cast<UINT>(NIF_ICON);
    icon_ = std::move(icon);
    return apply();
  }

  Result<void> set_menu(std::optional<MenuTree> menu, MenuActivation on_activate) override {
    std::optional<NativeMenu> native;
    if (menu) {
      auto built = build_native_menu(*menu, MenuKind::popup);
      if (!built) return built.error();
      native = std::move(built).value();
    }
    menu_ = std::move(native);
    on_activate_ = std::move(on_activate);
    return success();
  }

  Result<void> set_tooltip(std::optional<std::string> text) override {
    if (text) {
      lstrcpynW(data_.szTip, widen(*text).c_str(), ARRAYSIZE(data_.szTip));
      data_.uFlags |= NIF_TIP;
    } else {
      data_.szTip[0] = L'\0';
      data_.uFlags &= ~static_cast<UINT>(NIF_TIP);
    }
    return apply();
  }

  // Titles, icon files and template images belong to other systems' notification areas.
  Result<void> set_title(std::optional<std::string>) override { return success(); }
  Result<void> set_temp_dir_path(std::optional<std::string>) override { return success(); }
  Result<void> set_icon_as_template(bool) override { return success(); }

  Result<void> set_visible(bool visible) override {
    if (visible == shown_) return success();
    if (!update(visible ? NIM_ADD : NIM_DELETE))
      return Error{visible ? "cannot add the icon to the notification area"
                           : "cannot remove the icon from the notification area"};
    return success();
  }

  Result<void> set_show_menu_on_left_click(bool enabled) override {
    menu_on_left_click_ = enabled;
    return success();
  }

 private:
  bool update(DWORD action) {
    const bool done = Shell_NotifyIconW(action, &data_);
    if (done) shown_ = action != NIM_DELETE;
    return done;
  }

  Result<void> apply() {
    if (shown_ && !Shell_NotifyIconW(NIM_MODIFY, &data_))
      return Error{"cannot change the icon in the notification area"};
    return success();
  }

  void open_menu() {
    if (!menu_) return;
    POINT pointer{};
    GetCursorPos(&pointer);
    SetForegroundWindow(window_.get());  // so that a click elsewhere closes the menu
    const UINT chosen = static_cast<UINT>(TrackPopupMenuEx(
        menu_->menu.get(),
        TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN | TPM_BOTTOMALIGN | TPM_RIGHTBUTTON, pointer.x,
        pointer.y, window_.get(), nullptr));
    PostMessageW(window_.get(), WM_NULL, 0, 0);
    if (auto id = menu_->entry(chosen); id && on_activate_) on_activate_(*id);
  }

  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32PageTrayIcon*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    static const UINT taskbar_created = RegisterWindowMessageW(L"TaskbarCreated");
    if (self && message == kIconEvent) {
      const UINT event = LOWORD(lparam);
      if (event == WM_RBUTTONUP || (event == WM_LBUTTONUP && self->menu_on_left_click_))
        self->open_menu();
      return 0;
    }
    if (self && message == taskbar_created && self->shown_) {
      self->update(NIM_ADD);  // the new taskbar knows nothing of the icon
      return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  UniqueWindow window_;
  NOTIFYICONDATAW data_{};
  UniqueIcon icon_;
  std::optional<NativeMenu> menu_;
  MenuActivation on_activate_;
  bool menu_on_left_click_ = true;
  bool shown_ = false;
};

}  // namespace

Result<std::unique_ptr<PageTrayIcon>> Win32TrayIcons::create(const std::string&) {
  return Win32PageTrayIcon::create();
}

}  // namespace yf::windows_layer
