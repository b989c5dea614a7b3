#include "page/printing.hpp"

#include "support/gobject_ptr.hpp"

namespace yf::linux_layer {
namespace {

constexpr char kPrinting[] = "yf-print-dialog-open";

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
  // The page's request takes its press's turn if the press came a moment ago.
  if (static_cast<View*>(owner)->gestures().take(kPrintRequest)) {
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
  view.connect("print", G_CALLBACK(on_print), &view);
}

void print_page(WebKitWebView* view) {
  // The key asked for this dialog, not for the page's next request.
  if (View* owner = View::of(view)) (void)owner->gestures().take();
  auto operation = adopt(webkit_print_operation_new(view));
  run_dialog(view, operation.get());
}

}  // namespace yf::linux_layer
