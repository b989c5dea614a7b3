// A native window and the web view it holds, as the shell and the built-in commands see them.
// Every call happens on the event-loop thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <yf/config.hpp>
#include <yf/geometry.hpp>
#include <yf/menu_tree.hpp>
#include <yf/result.hpp>

namespace yf {

// Editing actions that menus run on the focused page.
enum class EditingCommand { cut, copy, paste, select_all, undo, redo };

class WebView {
 public:
  virtual ~WebView() = default;
  virtual std::string_view label() const = 0;
  // Position inside its window and size, in physical pixels.
  virtual Result<PhysicalPosition> position() const = 0;
  virtual Result<PhysicalSize> size() const = 0;
  // Opens the web inspector, or closes it when it is open. Fails with a clear message in builds
  // without the inspector.
  virtual Result<void> toggle_inspector() = 0;
  virtual Result<void> run_editing_command(EditingCommand command) = 0;
};

// Yes/no properties of a window's current state.
enum class WindowState {
  fullscreen,
  minimized,
  maximized,
  focused,
  decorated,
  resizable,
  maximizable,
  minimizable,
  closable,
  visible,
  enabled,
  always_on_top,
};

class Window {
 public:
  virtual ~Window() = default;
  virtual std::string_view label() const = 0;
  // Makes a hidden window visible in its current size, position and maximised state.
  virtual Result<void> show() = 0;
  // Asks for the window to become the active window with keyboard focus. Does nothing when the
  // window is hidden, minimised or already active.
  virtual Result<void> set_focus() = 0;

  // --- read-only queries; positions and sizes in physical pixels ---
  virtual Result<double> scale_factor() const = 0;
  virtual Result<PhysicalPosition> inner_position() const = 0;  // the client area
  virtual Result<PhysicalPosition> outer_position() const = 0;  // the frame
  virtual Result<PhysicalSize> inner_size() const = 0;
  virtual Result<PhysicalSize> outer_size() const = 0;
  virtual Result<std::string> title() const = 0;
  virtual Result<Theme> theme() const = 0;  // light or dark, never system
  virtual Result<bool> is(WindowState state) const = 0;
  // The monitor holding most of the window; nothing while it is not on any.
  virtual Result<std::optional<Monitor>> current_monitor() const = 0;

  // Maximises the window, or restores it when it is maximised.
  virtual Result<void> toggle_maximize() = 0;
  // Shows `menu` as the window's menu bar in place of any earlier one; nothing removes it.
  virtual Result<void> set_menu(std::optional<MenuTree> menu, MenuActivation on_activate) = 0;

  // The web view the window holds; null while it has none.
  virtual WebView* web_view() = 0;
};

}  // namespace yf
