// A top-level GTK window holding one web view, created from a window definition.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <yf/app.hpp>
#include <yf/config.hpp>
#include <yf/platform.hpp>

#include "page/downloads.hpp"
#include "support/signal_connection.hpp"
#include "web/command_web_view.hpp"
#include "web/site_views.hpp"
#include "web/web_view.hpp"
#include "window/browser_keys.hpp"
#include "window/find_bar.hpp"
#include "window/focus_request.hpp"
#include "window/origin_bar.hpp"
#include "window/popup_windows.hpp"

namespace yf::linux_layer {

class GtkAppWindow final : public NativeWindow {
 public:
  // `on_destroyed` runs when the native window goes away (closed by the user or destroyed).
  GtkAppWindow(const WindowDefinition& definition, const WebViewSetup& setup,
               WebViewServices& services, std::function<void()> on_destroyed);
  ~GtkAppWindow() override;
  GtkAppWindow(const GtkAppWindow&) = delete;
  GtkAppWindow& operator=(const GtkAppWindow&) = delete;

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
  WebView* web_view() override { return web_view_.get(); }

  // The startup-notification token of the hand-off being handled, so the window manager lets
  // this process take the focus; nothing once that hand-off is done. Used at most once.
  void set_activation_token(std::optional<std::string> token) {
    activation_token_ = std::move(token);
  }
  // The token of the hand-off, if presenting the window has not used it.
  std::optional<std::string> take_activation_token() {
    return std::exchange(activation_token_, std::nullopt);
  }

  bool alive() const override { return window_ != nullptr; }
  GtkWindow* gtk_window() const { return window_; }
  void destroy() override;

 private:
  static void on_destroy(GtkWidget*, gpointer self);
  static void on_activated(GObject*, GParamSpec*, gpointer self);
  // Gives the keyboard focus to the page shown unless the find bar holds it.
  void focus_page();
  void present(bool retry);

  Result<GdkWindow*> surface() const;

  std::string label_;
  GtkWindow* window_ = nullptr;  // owned by GTK's toplevel list until destroyed
  GtkBox* content_ = nullptr;    // menu bar above the web view; owned by the window
  GtkWidget* menu_bar_ = nullptr;
  GtkAccelGroup* accelerators_ = nullptr;    // owned by the window
  std::unique_ptr<WebViewFactory> factory_;  // outlives the views it made
  std::unique_ptr<Downloads> downloads_;     // of the factory's web context
  std::unique_ptr<SiteViews> views_;
  std::unique_ptr<GtkWebView> web_view_;
  std::unique_ptr<FindBar> find_bar_;
  std::unique_ptr<OriginBar> origin_bar_;
  std::unique_ptr<PopupWindows> popups_;  // go before the factory whose views they hold
  std::unique_ptr<BrowserKeys> keys_;
  Theme theme_ = Theme::system;
  bool maximizable_ = true;
  bool minimizable_ = true;
  std::function<void()> on_destroyed_;
  std::optional<std::string> activation_token_;
  std::unique_ptr<FocusRequest> focus_;
  SignalConnection destroy_handler_;
  SignalConnection activation_handler_;
};

}  // namespace yf::linux_layer
