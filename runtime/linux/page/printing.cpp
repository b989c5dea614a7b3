#include "page/printing.hpp"

#include <memory>

#include "support/gobject_ptr.hpp"

namespace yf::linux_layer {
namespace {

// How long after a click or key press a page's print request still counts as the user's.
constexpr gint64 kGestureLifetimeUs = 5 * G_USEC_PER_SEC;
constexpr char kLastInput[] = "yf-last-input";
constexpr char kPrinting[] = "yf-print-dialog-open";

// The time of the last click or key press in a view that no print request has used yet.
struct LastInput {
  gint64 at = 0;
};

LastInput* last_input(WebKitWebView* view) {
  return static_cast<LastInput*>(g_object_get_data(G_OBJECT(view), kLastInput));
}

gboolean on_button(GtkWidget* view, GdkEventButton* event, gpointer) {
  if (event->type == GDK_BUTTON_PRESS)
    last_input(WEBKIT_WEB_VIEW(view))->at = g_get_monotonic_time();
  return FALSE;  // the page gets it as always
}

gboolean on_key(GtkWidget* view, GdkEventKey* event, gpointer) {
  // Esc closes the dialog and a modifier alone does nothing: neither asks for a print.
  if (event->keyval != GDK_KEY_Escape && !event->is_modifier)
    last_input(WEBKIT_WEB_VIEW(view))->at = g_get_monotonic_time();
  return FALSE;
}

void on_load(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_COMMITTED) last_input(view)->at = 0;  // a press belongs to its page
}

bool take_gesture(WebKitWebView* view) {
  LastInput* input = last_input(view);
  const bool recent = input->at != 0 && g_get_monotonic_time() - input->at <= kGestureLifetimeUs;
  input->at = 0;
  return recent;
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

gboolean on_print(WebKitWebView* view, WebKitPrintOperation* operation, gpointer) {
  if (take_gesture(view)) {
    run_dialog(view, operation);
  } else {
    const char* address = webkit_web_view_get_uri(view);
    g_printerr("yaofan-community: window.print() without a click or key press refused (%s)\n",
               address ? address : "");
  }
  return TRUE;  // the engine's own dialog never opens
}

}  // namespace

void install_print_gate(WebKitWebView* view) {
  g_object_set_data_full(
      G_OBJECT(view), kLastInput, std::make_unique<LastInput>().release(),
      [](gpointer input) { std::unique_ptr<LastInput>(static_cast<LastInput*>(input)); });
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_button), nullptr);
  g_signal_connect(view, "key-press-event", G_CALLBACK(on_key), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load), nullptr);
  g_signal_connect(view, "print", G_CALLBACK(on_print), nullptr);
}

void print_page(WebKitWebView* view) {
  // The key asked for this dialog, not for the page's next request.
  if (LastInput* input = last_input(view)) input->at = 0;
  auto operation = adopt(webkit_print_operation_new(view));
  run_dialog(view, operation.get());
}

}  // namespace yf::linux_layer
