#include "page/gestures.hpp"

namespace yf::linux_layer {
namespace {

// Esc closes things and a modifier alone does nothing: neither asks for an action.
bool asks_for_nothing(const GdkEventKey& key) {
  return key.keyval == GDK_KEY_Escape || key.is_modifier;
}

// Runs before the view's own handler: the ledger is armed before the page sees the press.
gboolean on_press(GtkWidget*, GdkEvent* event, gpointer view) {
  const GdkEventType type = gdk_event_get_event_type(event);
  if (type == GDK_BUTTON_PRESS || (type == GDK_KEY_PRESS && !asks_for_nothing(event->key)))
    static_cast<View*>(view)->gestures().user_input();
  return GDK_EVENT_PROPAGATE;
}

void on_load(WebKitWebView*, WebKitLoadEvent event, gpointer view) {
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<View*>(view)->gestures().page_replaced();
}

}  // namespace

void watch_user_gestures(View& view) {
  view.connect("button-press-event", G_CALLBACK(on_press), &view);
  view.connect("key-press-event", G_CALLBACK(on_press), &view);
  view.connect("load-changed", G_CALLBACK(on_load), &view);
}

GestureLedger* gesture_ledger(WebKitWebView* view) {
  View* owner = View::of(view);
  return owner ? &owner->gestures() : nullptr;
}

bool download_for_gesture(WebKitWebView* view, const char* uri) {
  GestureLedger* ledger = gesture_ledger(view);
  if (!ledger || !uri || !ledger->allow_download(uri)) return false;
  // The web context's download handling names, shows and announces it like any other.
  g_object_unref(webkit_web_view_download_uri(view, uri));
  return true;
}

}  // namespace yf::linux_layer
