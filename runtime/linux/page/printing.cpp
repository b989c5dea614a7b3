#include "page/printing.hpp"

#include <utility>

#include "support/gobject_ptr.hpp"

namespace yf::linux_layer {
namespace {

// How long after a click or key press a page's print request still counts as the user's.
constexpr gint64 kGestureLifetimeUs = 5 * G_USEC_PER_SEC;
constexpr char kPrinting[] = "yf-print-dialog-open";

gboolean on_button(GtkWidget*, GdkEventButton* event, gpointer view) {
  if (event->type == GDK_BUTTON_PRESS)
    static_cast<View*>(view)->unused_print_press() = g_get_monotonic_time();
  return FALSE;  // the page gets it as always
}

gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer view) {
  // Esc closes the dialog and a modifier alone does nothing: neither asks for a print.
  if (event->keyval != GDK_KEY_Escape && !event->is_modifier)
    static_cast<View*>(view)->unused_print_press() = g_get_monotonic_time();
  return FALSE;
}

void on_load(WebKitWebView*, WebKitLoadEvent event, gpointer view) {
  // A press belongs to its page.
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<View*>(view)->unused_print_press() = 0;
}

bool take_gesture(View& view) {
  const gint64 at = std::exchange(view.unused_print_press(), 0);
  return at != 0 && g_get_monotonic_time() - at <= kGestureLifetimeUs;
}

void run_dialog(WebKitWebView* view, WebKitPrintOperation* operation) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  if (!GTK_IS_WINDOW(toplevel)) return;
  if (g_object_get_data(G_OBJECT(toplevel), kPrinting)) {
    g_printerr("yaofan-community: a print dialog is open already; another print request ignored\n");
    return;
  }
  // The dialog runs a main loop of its own until the user closes it.
  g_object_set_data(G_OBJECT(toplevel), kPrinting, GINT_TO_POINTER(1));
  webkit_print_operation_run_dialog(operation, GTK_WINDOW(toplevel));
  g_object_set_data(G_OBJECT(toplevel), kPrinting, nullptr);
}

gboolean on_print(WebKitWebView* view, WebKitPrintOperation* operation, gpointer owner) {
  if (take_gesture(*static_cast<View*>(owner))) {
    run_dialog(view, operation);
  } else {
    const char* address = webkit_web_view_get_uri(view);
    g_printerr("yaofan-community: window.print() without a click or key press refused (%s)\n",
               address ? address : "");
  }
  return TRUE;  // the engine's own dialog never opens
}

}  // namespace

void install_print_gate(View& view) {
  view.connect("button-press-event", G_CALLBACK(on_button), &view);
  view.connect("key-press-event", G_CALLBACK(on_key), &view);
  view.connect("load-changed", G_CALLBACK(on_load), &view);
  view.connect("print", G_CALLBACK(on_print), &view);
}

void print_page(WebKitWebView* view) {
  // The key asked for this dialog, not for the page's next request.
  if (View* owner = View::of(view)) owner->unused_print_press() = 0;
  auto operation = adopt(webkit_print_operation_new(view));
  run_dialog(view, operation.get());
}

}  // namespace yf::linux_layer
