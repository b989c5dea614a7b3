// A top-level window created from a window definition, hosting the web view of the build's
// engine in its client area.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <yf/app.hpp>
#include <yf/config.hpp>
#include <yf/platform.hpp>

#include "engine/web_view_engine.hpp"
#include "support/unique_handle.hpp"
#include "window/fullscreen.hpp"
#include "window/native_menu.hpp"
#include "window/origin_bar.hpp"

namespace yf::windows_layer {

// The web view of a window as the built-in commands see it. It fills the window's client area;
// editing commands go to the engine's view.
class HostedWebView final : public WebView {
 public:
  HostedWebView(std::string label, HWND host, EngineView* engine_view = nullptr)
      : label_(std::move(label)), host_(host), engine_view_(engine_view) {}
  std::string_view label() const override { return label_; }
  Result<PhysicalPosition> position() const override;
  Result<PhysicalSize> size() const override;
  Result<void> toggle_inspector() override;
  Result<void> run_editing_command(EditingCommand command) override;

 private:
  std::string label_;
  HWND host_;
  EngineView* engine_view_;  // owned by the window, which owns this too
};

// The window class of the application's windows; registered once by the platform.
inline constexpr wchar_t kAppWindowClass[] = L"yf-app-window";
Result<void> register_app_window_class(HINSTANCE module, HICON icon, HICON small_icon);

class Win32AppWindow final : public NativeWindow {
 public:
  // Creates the window hidden, centred if the definition says so, gives it its web view and
  // shows it once the web view exists. `on_destroyed` runs when the native window goes away;
  // `on_view_failed` when its web view cannot be made after all.
  static Result<std::unique_ptr<Win32AppWindow>> create(
      const WindowDefinition& definition, const WebViewSetup& setup, WebViewEngine& engine,
      std::function<void()> on_destroyed,
      std::function<void(const Error&)> on_view_failed = nullptr);
  struct Key {
   private:
    Key() = default;
    friend class Win32AppWindow;
  };
  Win32AppWindow(Key, const WindowDefinition& definition, std::function<void()> on_destroyed);
  Win32AppWindow(const Win32AppWindow&) = delete;
  Win32AppWindow& operator=(const Win32AppWindow&) = delete;

  std::string_view label() const override { return label_; }
  Result<void> show() override;
  Result<void> set_focus() override;

  Result<double> scale_factor() const override;
  Result<PhysicalPosition> inner_position() const override;
  Result<PhysicalPosition> outer_position() const override;
  Result<PhysicalSize> inner_size() const override;
  Result<PhysicalSize> outer_size() const override;
  Result<std::string> title() const override;
  Result<Theme> theme() const override;
  Result<bool> is(WindowState state) const override;
  Result<std::optional<Monitor>> current_monitor() const override;
  Result<void> toggle_maximize() override;
  Result<void> set_menu(std::optional<MenuTree> menu, MenuActivation on_activate) override;
  WebView* web_view() override { return view_ ? &hosted_view_ : nullptr; }

  HWND handle() const { return window_.get(); }
  bool alive() const override { return static_cast<bool>(window_); }
  void destroy() override {
    on_destroyed_ = nullptr;
    window_.reset();
  }

 private:
  void size_to_own_density(bool center);
  void on_view_ready();
  void follow_theme();
  void set_fullscreen(bool fullscreen);
  void show_if_asked();
  // The page's area: the client area below the origin bar while it shows.
  void lay_out();
  void on_page_committed(const std::string& address, bool secure);
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle_message(UINT message, WPARAM wparam, LPARAM lparam);

  std::string label_;
  DWORD style_ = 0;
  // Logical sizes of the client area; the window's density makes them physical.
  LogicalSize inner_size_;
  std::optional<LogicalSize> min_inner_size_;
  Theme theme_ = Theme::system;
  std::function<void()> on_destroyed_;
  std::function<void(const Error&)> on_view_failed_;
  // Showing waits for the web view: what was asked for meanwhile.
  bool view_ready_ = false;
  bool show_when_ready_ = false;
  bool show_maximized_ = false;
  bool focus_when_ready_ = false;
  bool minimised_ = false;
  FullscreenPlacement fullscreen_;
  UniqueBrush background_;  // the page's colour, under the page and before it paints
  UniqueWindow window_;
  std::unique_ptr<EngineView> view_;
  HostedWebView hosted_view_{label_, nullptr};
  std::optional<NativeMenu> menu_bar_;
  std::unique_ptr<OriginBar> origin_bar_;  // in the window that shows the site
  MenuActivation on_menu_;
};

}  // namespace yf::windows_layer
