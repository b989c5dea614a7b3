// The web view of a window as the built-in commands see it: its geometry, the inspector and the
// editing actions of menus.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include <yf/window.hpp>

namespace yf::linux_layer {

class GtkWebView final : public WebView {
 public:
  // `view` belongs to its window; this object must not outlive it. Null while the window shows
  // no web view yet (at launch, while it waits for the site).
  GtkWebView(std::string label, WebKitWebView* view) : label_(std::move(label)), view_(view) {}

  std::string_view label() const override { return label_; }
  Result<PhysicalPosition> position() const override;
  Result<PhysicalSize> size() const override;
  Result<void> toggle_inspector() override;
  Result<void> run_editing_command(EditingCommand command) override;

  WebKitWebView* widget() const { return view_; }
  // The window shows another of its web views now.
  void set_widget(WebKitWebView* view) { view_ = view; }

 private:
  std::string label_;
  WebKitWebView* view_;
};

}  // namespace yf::linux_layer
