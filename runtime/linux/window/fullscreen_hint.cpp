/*
 * Puts a short-lived label over a page when it enters fullscreen. The handler runs on the view's
 * signal, lays the label over the view's parent and starts a timer that removes it. It keeps no
 * state between calls: each entry into fullscreen makes its own label and timer.
 */
#include "window/fullscreen_hint.hpp"

#include <gtk/gtk.h>

#include "support/gobject_ptr.hpp"
#include "web/view.hpp"

namespace yf::linux_layer {
namespace {

constexpr char kHint[] = "按 Esc 退出全屏";
constexpr guint kShownSeconds = 3;
constexpr char kStyle[] =
    "label { background: rgba(20, 20, 24, 0.82); color: #ffffff; border-radius: 10px;"
    " padding: 10px 18px; font-size: 15px; }";

gboolean on_enter_fullscreen(WebKitWebView* widget, gpointer) {
  GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(widget));
  // The label can only float above the page if the view sits directly in a GtkOverlay. With
  // another parent, or none, fullscreen goes ahead without the hint.
  if (!GTK_IS_OVERLAY(parent)) return FALSE;
  GtkWidget* hint = gtk_label_new(kHint);
  auto css = adopt(gtk_css_provider_new());
  gtk_css_provider_load_from_data(css.get(), kStyle, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(hint), GTK_STYLE_PROVIDER(css.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  gtk_widget_set_halign(hint, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(hint, GTK_ALIGN_START);
  gtk_widget_set_margin_top(hint, 32);
  gtk_overlay_add_overlay(GTK_OVERLAY(parent), hint);
  // Clicks on the label's area go through to the page beneath.
  gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(parent), hint, TRUE);
  gtk_widget_show(hint);
  // The timer holds the label: gone with the overlay before, it is only let go then.
  g_timeout_add_seconds_full(
      G_PRIORITY_DEFAULT, kShownSeconds,
      [](gpointer label) -> gboolean {
        gtk_widget_destroy(GTK_WIDGET(label));
        return G_SOURCE_REMOVE;
      },
      g_object_ref(hint), g_object_unref);
  return FALSE;  // the engine makes the window fullscreen
}

}  // namespace

void install_fullscreen_hint(View& view) {
  view.connect("enter-fullscreen", G_CALLBACK(on_enter_fullscreen), nullptr);
}

}  // namespace yf::linux_layer
