#include "page/gestures.hpp"

#include <memory>

namespace yf::linux_layer {
namespace {

constexpr char kLedgerKey[] = "yf-gesture-ledger";

// Runs before the view's own handler: the ledger is armed before the page sees the press.
gboolean on_press(GtkWidget* view, GdkEvent* event, gpointer) {
  const GdkEventType type = gdk_event_get_event_type(event);
  if (type == GDK_BUTTON_PRESS || type == GDK_KEY_PRESS)
    if (GestureLedger* ledger = gesture_ledger(WEBKIT_WEB_VIEW(view))) ledger->user_input();
  return GDK_EVENT_PROPAGATE;
}

}  // namespace

void watch_user_gestures(WebKitWebView* view) {
  auto ledger = std::make_unique<GestureLedger>();
  g_object_set_data_full(G_OBJECT(view), kLedgerKey, ledger.release(), [](gpointer data) {
    std::unique_ptr<GestureLedger>(static_cast<GestureLedger*>(data));
  });
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_press), nullptr);
  g_signal_connect(view, "key-press-event", G_CALLBACK(on_press), nullptr);
}

GestureLedger* gesture_ledger(WebKitWebView* view) {
  return static_cast<GestureLedger*>(g_object_get_data(G_OBJECT(view), kLedgerKey));
}

bool download_for_gesture(WebKitWebView* view, const char* uri) {
  GestureLedger* ledger = gesture_ledger(view);
  if (!ledger || !uri || !ledger->allow_download(uri)) return false;
  // The web context's download handling names, shows and announces it like any other.
  g_object_unref(webkit_web_view_download_uri(view, uri));
  return true;
}

}  // namespace yf::linux_layer
