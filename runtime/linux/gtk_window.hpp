// A top-level GTK window holding one web view, created from a window definition.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

#include <yf/app.hpp>
#include <yf/config.hpp>
#include <yf/platform.hpp>

#include "web_view.hpp"

namespace yf::linux_layer {

class GtkAppWindow final : public Window {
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

  // A startup-notification token from a second launch; the next focus request uses it so the
  // window manager lets this process take the focus.
  void set_activation_token(std::string token) { activation_token_ = std::move(token); }

  bool alive() const { return window_ != nullptr; }
  void destroy();

 private:
  static void on_destroy(GtkWidget*, gpointer self);
  void present();
  void cancel_focus_retry();

  std::string label_;
  GtkWindow* window_ = nullptr;  // owned by GTK's toplevel list until destroyed
  std::function<void()> on_destroyed_;
  std::optional<std::string> activation_token_;
  guint focus_retry_source_ = 0;
};

}  // namespace yf::linux_layer
