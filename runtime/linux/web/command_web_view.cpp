/*
 * Answers the built-in commands' questions about a web view's geometry and passes inspector and
 * editing requests on to WebKit. Each method returns an error while there is no view, and the two
 * geometry methods also while the widget is unrealized. GTK measures in logical pixels, so both
 * multiply by the widget's scale factor to give physical ones.
 */
#include "web/command_web_view.hpp"

namespace yf::linux_layer {

Result<PhysicalPosition> GtkWebView::position() const {
  if (!view_) return Error{"the web view is not shown"};
  GtkWidget* widget = GTK_WIDGET(view_);
  GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
  gint x = 0, y = 0;
  if (!gtk_widget_get_realized(widget) ||
      !gtk_widget_translate_coordinates(widget, toplevel, 0, 0, &x, &y))
    return Error{"the web view is not shown"};
  // The offset is measured from the top-level widget, not from the screen. At scale 2, an offset
  // of (10, 40) becomes (20, 80).
  const gint scale = gtk_widget_get_scale_factor(widget);
  return PhysicalPosition{x * scale, y * scale};
}

Result<PhysicalSize> GtkWebView::size() const {
  if (!view_) return Error{"the web view is not shown"};
  GtkWidget* widget = GTK_WIDGET(view_);
  if (!gtk_widget_get_realized(widget)) return Error{"the web view is not shown"};
  const gint scale = gtk_widget_get_scale_factor(widget);
  return PhysicalSize{static_cast<std::uint32_t>(gtk_widget_get_allocated_width(widget) * scale),
                      static_cast<std::uint32_t>(gtk_widget_get_allocated_height(widget) * scale)};
}

Result<void> GtkWebView::toggle_inspector() {
  if (!view_) return Error{"the web view is not shown"};
  if (!webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view_)))
    return Error{"the web inspector is not available in this build"};
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(view_);
  // The inspector has a web view of its own only while it is open, which tells whether to close or
  // show it.
  if (webkit_web_inspector_get_web_view(inspector))
    webkit_web_inspector_close(inspector);
  else
    webkit_web_inspector_show(inspector);
  return success();
}

Result<void> GtkWebView::run_editing_command(EditingCommand command) {
  const char* name = nullptr;
  switch (command) {
    case EditingCommand::cut:
      name = WEBKIT_EDITING_COMMAND_CUT;
      break;
    case EditingCommand::copy:
      name = WEBKIT_EDITING_COMMAND_COPY;
      break;
    case EditingCommand::paste:
      name = WEBKIT_EDITING_COMMAND_PASTE;
      break;
    case EditingCommand::select_all:
      name = WEBKIT_EDITING_COMMAND_SELECT_ALL;
      break;
    case EditingCommand::undo:
      name = WEBKIT_EDITING_COMMAND_UNDO;
      break;
    case EditingCommand::redo:
      name = WEBKIT_EDITING_COMMAND_REDO;
      break;
  }
  // The name stays null for a value outside the cases above. WebKit returns no result for the
  // command, so success means only that it was passed on.
  if (!name) return Error{"unknown editing command"};
  if (!view_) return Error{"the web view is not shown"};
  webkit_web_view_execute_editing_command(view_, name);
  return success();
}

}  // namespace yf::linux_layer
