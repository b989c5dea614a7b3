#include "desktop/tray_icon.hpp"

#include "support/wide_text.hpp"

namespace yf::windows_layer {
namespace {

constexpr wchar_t kTrayWindowClass[] = L"yf-tray-icon";
constexpr UINT kIconEvent = WM_APP + 1;
constexpr UINT kIconId = 1;

Result<UniqueMenu> build_menu(const Menu& menu) {
  UniqueMenu popup(CreatePopupMenu());
  if (!popup) return Error{"cannot create the tray menu: " + system_message(GetLastError())};
  UINT command = 1;  // the item's position plus one; 0 means "nothing chosen"
  for (const MenuItem& item : menu.items) {
    std::string text = item.text;
    if (item.accelerator) text += "\t" + *item.accelerator;
    const UINT flags = MF_STRING | (item.enabled ? MF_ENABLED : MF_GRAYED);
    if (!AppendMenuW(popup.get(), flags, command++, widen(text).c_str()))
      return Error{"cannot add the menu item '" + item.id + "': " + system_message(GetLastError())};
  }
  return popup;
}

}  // namespace

Result<std::unique_ptr<TrayIcon>> TrayIcon::create(TrayIconDefinition definition, App& app,
                                                   HICON icon) {
  HINSTANCE module = GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = module;
  window_class.lpszClassName = kTrayWindowClass;
  if (!RegisterClassExW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    return Error{"cannot register the tray window class: " + system_message(GetLastError())};

  auto menu = build_menu(definition.menu);
  if (!menu) return menu.error();
  auto self = std::make_unique<TrayIcon>(Key{}, std::move(definition), app);
  self->menu_ = std::move(menu).value();
  // Top-level (not message-only), since message-only windows miss the taskbar's broadcast.
  self->window_.reset(CreateWindowExW(0, kTrayWindowClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                      nullptr, module, self.get()));
  if (!self->window_)
    return Error{"cannot create the tray window: " + system_message(GetLastError())};

  NOTIFYICONDATAW& data = self->icon_data_;
  data.cbSize = sizeof(data);
  data.hWnd = self->window_.get();
  data.uID = kIconId;
  data.uFlags = NIF_MESSAGE | NIF_ICON;
  data.uCallbackMessage = kIconEvent;
  data.hIcon = icon;
  if (self->definition_.tooltip) {
    data.uFlags |= NIF_TIP;
    lstrcpynW(data.szTip, widen(*self->definition_.tooltip).c_str(), ARRAYSIZE(data.szTip));
  }
  if (!self->add_to_notification_area())
    return Error{"cannot add the icon to the notification area"};
  return self;
}

TrayIcon::TrayIcon(Key, TrayIconDefinition definition, App& app)
    : definition_(std::move(definition)),
      app_(app),
      taskbar_created_(RegisterWindowMessageW(L"TaskbarCreated")) {}

TrayIcon::~TrayIcon() {
  if (added_) Shell_NotifyIconW(NIM_DELETE, &icon_data_);
  if (window_) SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
}

bool TrayIcon::add_to_notification_area() {
  added_ = Shell_NotifyIconW(NIM_ADD, &icon_data_);
  return added_;
}

Result<void> TrayIcon::show_balloon(std::string_view title, std::string_view body) {
  NOTIFYICONDATAW data = icon_data_;
  data.uFlags = NIF_INFO;
  data.dwInfoFlags = NIIF_INFO;
  // An empty text would remove the balloon instead: a notification without a body shows its
  // title as the text.
  const bool body_empty = body.empty();
  lstrcpynW(data.szInfoTitle, body_empty ? L"" : widen(title).c_str(), ARRAYSIZE(data.szInfoTitle));
  lstrcpynW(data.szInfo, widen(body_empty ? title : body).c_str(), ARRAYSIZE(data.szInfo));
  if (data.szInfo[0] == L'\0') lstrcpynW(data.szInfo, L" ", ARRAYSIZE(data.szInfo));
  if (!added_ || !Shell_NotifyIconW(NIM_MODIFY, &data))
    return Error{"the notification area did not take the notification"};
  return success();
}

Result<void> TrayIcon::hide_balloon() {
  NOTIFYICONDATAW data = icon_data_;
  data.uFlags = NIF_INFO;
  data.szInfo[0] = L'\0';
  if (added_ && !Shell_NotifyIconW(NIM_MODIFY, &data))
    return Error{"the notification area did not remove the notification"};
  return success();
}

void TrayIcon::open_menu() {
  POINT pointer{};
  GetCursorPos(&pointer);
  // The menu closes when the user clicks elsewhere only if its owner is the foreground window;
  // the message posted after it lets the next click on the icon open it again.
  SetForegroundWindow(window_.get());
  const UINT chosen = static_cast<UINT>(TrackPopupMenuEx(
      menu_.get(), TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN | TPM_BOTTOMALIGN | TPM_RIGHTBUTTON,
      pointer.x, pointer.y, window_.get(), nullptr));
  PostMessageW(window_.get(), WM_NULL, 0, 0);
  if (chosen == 0 || chosen > definition_.menu.items.size()) return;  // dismissed
  if (definition_.on_menu_event)
    definition_.on_menu_event(app_, definition_.menu.items[chosen - 1].id);
}

LRESULT CALLBACK TrayIcon::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<TrayIcon*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self && message == kIconEvent) {
    const UINT event = LOWORD(lparam);
    if (event == WM_RBUTTONUP || (event == WM_LBUTTONUP && self->definition_.menu_on_left_click))
      self->open_menu();
    else if (event == NIN_BALLOONSHOW && self->balloon_observer_)
      self->balloon_observer_(BalloonEvent::shown);
    else if ((event == NIN_BALLOONHIDE || event == NIN_BALLOONTIMEOUT ||
              event == NIN_BALLOONUSERCLICK) &&
             self->balloon_observer_)
      self->balloon_observer_(BalloonEvent::ended);
    return 0;
  }
  if (self && message == self->taskbar_created_ && message != 0) {
    // Explorer restarted: its new taskbar knows nothing of the icon.
    self->add_to_notification_area();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace yf::windows_layer
