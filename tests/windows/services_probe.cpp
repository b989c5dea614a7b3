// Drives the Windows layer's desktop services as the built-in commands do, for the Wine tests:
// from a shown window that owns the dialogs, through the services' own classes, with the answers
// printed as JSON lines on standard output. Commands:
//   message KIND BUTTONS TITLE   a message box; prints {"ok": bool}
//   open MULTIPLE TITLE [FOLDER] an open picker with an image filter; prints {"chosen": ...}
//   save DEFAULT TITLE           a save picker with a suggested path; prints {"chosen": ...}
//   notify TITLE BODY [ACTION]   a notification from the tray icon; prints its id, then its
//                                closing, and ends when it has closed
//   notify T1 B1 T2 B2           two notifications, the second replacing the first; prints
//                                their ids and closings, then removes the second and waits
//   decode PATH                  decodes an image file; prints its size and corner pixels
//   claim                        claims the instance with the layer's transport as a launch
//                                does; while another holds it, prints {"waiting": true} and
//                                tries again until it becomes the instance (or a minute passed)
//   window                       opens an application window as the main window's definition
//                                says (1200 x 820, at least 980 x 640, centred) and prints what
//                                the window queries answer and the bounds given to its web view;
//                                then sends it a density change's suggested rectangle, as the
//                                system does on a move to another monitor, and prints it again
//   menu                         builds a menu bar of an item with a shortcut, as a page's menu
//                                is drawn, and prints the texts the menus show
#include <windows.h>

#include <shellapi.h>

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/dialogs.hpp"
#include "desktop/images.hpp"
#include "desktop/notifications.hpp"
#include "desktop/tray_icon.hpp"
#include "instance/instance_transport.hpp"
#include "support/unique_handle.hpp"
#include "support/wide_text.hpp"
#include "window/app_window.hpp"
#include "window/display_scale.hpp"
#include "window/native_menu.hpp"

namespace {

using nlohmann::json;
namespace wl = yf::windows_layer;

constexpr wchar_t kOwnerTitle[] = L"服务探针";

void print(const json& line) {
  std::cout << line.dump() << std::endl;
}

json error_line(const yf::Error& error) {
  return {{"error", error.message}};
}

// The App that the tray icon reports menu choices to; the probe's icon has no menu.
class NoApp final : public yf::App {
 public:
  const yf::AppConfig& config() const override { return config_; }
  yf::Window* get_window(std::string_view) override { return nullptr; }
  yf::Result<yf::MenuItem> create_menu_item(std::string, std::string, bool,
                                            std::optional<std::string>) override {
    return yf::Error{"no menus"};
  }
  yf::Result<yf::Menu> create_menu(std::vector<yf::MenuItem>) override {
    return yf::Error{"no menus"};
  }
  yf::Result<void> build_tray_icon(yf::TrayIconDefinition) override { return yf::Error{"none"}; }
  void request_exit(int) override {}

 private:
  yf::AppConfig config_{};
};

wl::UniqueWindow show_owner() {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  window_class.lpszClassName = L"yf-services-probe";
  RegisterClassExW(&window_class);
  wl::UniqueWindow owner(CreateWindowExW(0, window_class.lpszClassName, kOwnerTitle,
                                         WS_OVERLAPPEDWINDOW, 100, 100, 600, 400, nullptr, nullptr,
                                         window_class.hInstance, nullptr));
  ShowWindow(owner.get(), SW_SHOWNORMAL);
  print({{"owner", reinterpret_cast<std::uintptr_t>(owner.get())}});
  return owner;
}

// Runs the loop until `done` is set, as the client's loop runs while a dialog waits its turn.
void run_until(const bool& done) {
  MSG message{};
  while (!done && GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

json chosen_line(const yf::Result<std::optional<std::vector<std::string>>>& chosen) {
  if (!chosen) return error_line(chosen.error());
  return {{"chosen", *chosen ? json(**chosen) : json(nullptr)}};
}

int message(const std::string& kind, const std::string& buttons, const std::string& title) {
  const auto owner = show_owner();
  wl::Win32Dialogs dialogs([&] { return owner.get(); });
  yf::MessageBox box;
  box.title = title;
  box.message = "要保存更改吗？";
  box.kind = kind == "error"     ? yf::MessageBox::Kind::error
             : kind == "warning" ? yf::MessageBox::Kind::warning
                                 : yf::MessageBox::Kind::info;
  box.with_cancel = buttons == "ok_cancel";
  bool done = false;
  dialogs.show_message(box, [&](bool ok) {
    print({{"ok", ok}});
    done = true;
  });
  run_until(done);
  return 0;
}

int pick(yf::FilePicker picker) {
  const auto owner = show_owner();
  wl::Win32Dialogs dialogs([&] { return owner.get(); });
  bool done = false;
  dialogs.pick_files(picker, [&](auto chosen) {
    print(chosen_line(chosen));
    done = true;
  });
  run_until(done);
  return 0;
}

int notify(const std::vector<std::string>& texts, std::optional<std::string> action) {
  NoApp app;
  auto tray = wl::TrayIcon::create({}, app, LoadIconW(nullptr, IDI_APPLICATION));
  if (!tray) {
    print(error_line(tray.error()));
    return 1;
  }
  wl::BalloonNotifications notifications;
  notifications.attach(tray->get());
  bool closed = false;
  notifications.observe({.on_action = {}, .on_closed = [&](std::uint32_t id) {
                           print({{"closed", id}});
                           closed = true;
                         }});
  std::optional<std::uint32_t> last;
  // Each title and body after the first pair replaces the notification before it.
  for (std::size_t i = 0; i + 1 < texts.size(); i += 2) {
    yf::DesktopNotification shown{texts[i], texts[i + 1], "", {}};
    if (action) shown.actions.emplace_back(*action, *action);
    auto id = notifications.show(shown);
    if (!id) {
      print(error_line(id.error()));
      return 0;
    }
    print({{"id", *id}});
    last = *id;
  }
  if (texts.size() > 2) {
    // Several shown: the last one is closed by the program, which reports no closing for it.
    if (auto hidden = notifications.close(*last); !hidden) print(error_line(hidden.error()));
    print({{"removed", *last}});
    bool never = false;
    run_until(never);  // the tray icon stays until the probe is ended
    return 0;
  }
  run_until(closed);
  return 0;
}

int decode(const std::string& path) {
  auto image = wl::WicImages().decode_file(path);
  if (!image) {
    print(error_line(image.error()));
    return 0;
  }
  const auto pixel = [&](std::size_t index) {
    return std::vector<int>(image->rgba.begin() + static_cast<std::ptrdiff_t>(index * 4),
                            image->rgba.begin() + static_cast<std::ptrdiff_t>(index * 4 + 4));
  };
  const std::size_t last = std::size_t{image->width} * image->height - 1;
  print({{"width", image->width},
         {"height", image->height},
         {"first", pixel(0)},
         {"last", pixel(last)}});
  return 0;
}

int claim() {
  using Claim = yf::InstanceTransport::Claim;
  constexpr int kAttempts = 6000;  // a minute at the launch's own pace
  wl::Win32InstanceTransport transport("com.yaofan.community");
  bool claimed = transport.claim() == Claim::first_instance;
  if (!claimed) print({{"waiting", true}});
  for (int attempt = 0; !claimed && attempt < kAttempts; ++attempt) {
    Sleep(10);
    claimed = transport.claim() == Claim::first_instance;
  }
  print({{"claimed", claimed}});
  transport.release();
  return 0;
}

// An engine whose view shows nothing and keeps the bounds it was last given.
class BoundsEngine final : public wl::WebViewEngine {
 public:
  class View final : public wl::EngineView {
   public:
    explicit View(RECT& bounds) : bounds_(bounds) {}
    void fit(const RECT& client_area) override { bounds_ = client_area; }
    void focus() override {}
    void window_moved() override {}
    void set_visible(bool) override {}
    void set_background(yf::Rgb) override {}
    yf::Result<void> run_editing_command(yf::EditingCommand) override {
      return yf::Error{"the probe's view shows no page"};
    }
    yf::Result<void> open_page(const std::string&) override {
      return yf::Error{"the probe's view shows no page"};
    }

   private:
    RECT& bounds_;
  };
  yf::Result<std::unique_ptr<wl::EngineView>> create_view(HWND, const yf::WindowDefinition&,
                                                          const yf::WebViewSetup&,
                                                          wl::EngineViewEvents events) override {
    events.ready();
    return std::unique_ptr<wl::EngineView>(std::make_unique<View>(bounds));
  }
  RECT bounds{};
};

json window_line(const wl::Win32AppWindow& window, const RECT& bounds) {
  const auto inner = window.inner_size();
  const auto outer = window.outer_size();
  const auto position = window.outer_position();
  const auto monitor = window.current_monitor();
  const auto scale = window.scale_factor();
  if (!inner || !outer || !position || !monitor || !*monitor || !scale)
    return {{"error", "a window query failed"}};
  return {{"scale_factor", *scale},
          {"monitor_scale_factor", (*monitor)->scale_factor},
          {"inner", {inner->width, inner->height}},
          {"outer", {outer->width, outer->height}},
          {"outer_position", {position->x, position->y}},
          {"bounds", {bounds.right - bounds.left, bounds.bottom - bounds.top}}};
}

int app_window() {
  HINSTANCE module = GetModuleHandleW(nullptr);
  if (auto registered = wl::register_app_window_class(module, nullptr, nullptr); !registered) {
    print(error_line(registered.error()));
    return 1;
  }
  yf::WindowDefinition definition;
  definition.label = "main";
  definition.title = "窗口探针";
  definition.inner_size = {1200, 820};
  definition.min_inner_size = yf::LogicalSize{980, 640};
  definition.center = true;
  definition.focus = false;
  BoundsEngine engine;
  auto window = wl::Win32AppWindow::create(definition, {}, engine, [] {});
  if (!window) {
    print(error_line(window.error()));
    return 1;
  }
  print(window_line(**window, engine.bounds));
  // What the system sends when the window's density changes, with the rectangle it suggests.
  // (Wine changes no window's density, so the density stays; the rectangle is what is looked
  // at: a little up, left and smaller, within the window's limits.)
  HWND handle = (*window)->handle();
  const UINT dpi = wl::window_dpi(handle);
  RECT suggested{};
  GetWindowRect(handle, &suggested);
  suggested = {suggested.left - 37, suggested.top - 23, suggested.right - 45,
               suggested.bottom - 29};
  SendMessageW(handle, wl::kDpiChangedMessage, MAKEWPARAM(dpi, dpi),
               reinterpret_cast<LPARAM>(&suggested));
  print(window_line(**window, engine.bounds));
  (*window)->destroy();
  return 0;
}

void collect_texts(HMENU menu, nlohmann::json& texts) {
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    wchar_t label[256]{};
    const int length = GetMenuStringW(menu, static_cast<UINT>(i), label, 256, MF_BYPOSITION);
    texts.push_back(wl::narrow(std::wstring_view(label, length > 0 ? length : 0)));
    if (HMENU submenu = GetSubMenu(menu, i)) collect_texts(submenu, texts);
  }
}

int menu() {
  yf::MenuEntry save;
  save.id = "save";
  save.text = "保存";
  save.accelerator = yf::Accelerator{.control = true, .shift = true, .key = "S"};
  yf::MenuEntry file;
  file.kind = yf::MenuEntryKind::submenu;
  file.id = "file";
  file.text = "文件";
  file.children = {save};
  auto built = wl::build_native_menu(yf::MenuTree{{file}}, wl::MenuKind::bar);
  if (!built) {
    print({{"error", built.error().message}});
    return 1;
  }
  nlohmann::json texts = nlohmann::json::array();
  collect_texts(built->menu.get(), texts);
  print({{"texts", texts}});
  return 0;
}

}  // namespace

int main() {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(wl::narrow(wide[i]));
  LocalFree(wide);
  if (args.empty()) return 2;
  const std::string& command = args[0];
  if (command == "message" && args.size() == 4) return message(args[1], args[2], args[3]);
  if (command == "open" && (args.size() == 3 || args.size() == 4))
    return pick({.mode = yf::FilePicker::Mode::open,
                 .title = args[2],
                 .default_path = args.size() == 4 ? args[3] : "",
                 .filters = {{"图片", {"png", "jpg"}}, {"文本", {"txt"}}},
                 .multiple = args[1] == "1"});
  if (command == "save" && args.size() == 3)
    return pick({.mode = yf::FilePicker::Mode::save,
                 .title = args[2],
                 .default_path = args[1],
                 .filters = {{"文本", {"txt"}}}});
  if (command == "notify" && args.size() >= 3) {
    std::vector<std::string> texts(args.begin() + 1, args.end());
    std::optional<std::string> action;
    if (texts.size() % 2 == 1) {
      action = texts.back();
      texts.pop_back();
    }
    return notify(texts, action);
  }
  if (command == "decode" && args.size() == 2) return decode(args[1]);
  if (command == "claim") return claim();
  if (command == "window") return app_window();
  if (command == "menu") return menu();
  std::cerr << "unknown command" << std::endl;
  return 2;
}
