/*
 * Ties each View to its widget through GObject's keyed data, and holds a load back until the
 * widget has a real size. load_at_size either loads at once or leaves the address in pending_load_
 * for on_allocated to pick up at a later layout.
 */
#include "web/view.hpp"

namespace yf::linux_layer {
namespace {

GQuark view_quark() {
  static const GQuark quark = g_quark_from_static_string("yf-view");
  return quark;
}

}  // namespace

View& View::attach(WebKitWebView* widget) {
  auto view = std::make_unique<View>(Key{}, widget);
  View& attached = *view;
  // The widget takes ownership here; the callback wraps the pointer in a unique_ptr only to delete
  // it. A second attach to the same widget would replace the data and so delete the first View.
  g_object_set_qdata_full(G_OBJECT(widget), view_quark(), view.release(),
                          [](gpointer data) { std::unique_ptr<View>(static_cast<View*>(data)); });
  return attached;
}

View* View::of(WebKitWebView* widget) {
  return widget ? static_cast<View*>(g_object_get_qdata(G_OBJECT(widget), view_quark())) : nullptr;
}

View::~View() = default;

void View::connect(const char* signal, GCallback handler, gpointer data, GConnectFlags flags) {
  handlers_.connect(widget_, signal, handler, data, flags);
}

void View::end_process() {
  // Set before the call, so a handler that runs inside it already finds the flag.
  end_asked_ = true;
  webkit_web_view_terminate_web_process(widget_);
}

void View::load_at_size(const std::string& address) {
  GtkWidget* widget = GTK_WIDGET(widget_);
  pending_load_.reset();
  size_handler_.disconnect();
  // GTK reports a width of 1 for a widget that has had no layout yet.
  const bool sized = gtk_widget_get_allocated_width(widget) > 1;
  if (sized || !gtk_widget_get_mapped(gtk_widget_get_toplevel(widget))) {
    webkit_web_view_load_uri(widget_, address.c_str());
    return;
  }
  pending_load_ = address;
  size_handler_ = SignalConnection(widget, "size-allocate", G_CALLBACK(on_allocated), this);
}

const char* View::address_on_its_way() const {
  // The engine does not know a waiting address yet, so it is looked up first. The pointer is good
  // only until pending_load_ changes.
  if (pending_load_) return pending_load_->c_str();
  return webkit_web_view_is_loading(widget_) ? webkit_web_view_get_uri(widget_) : nullptr;
}

void View::on_allocated(GtkWidget*, GdkRectangle* area, gpointer self) {
  auto* view = static_cast<View*>(self);
  if (area->width <= 1 || area->height <= 1) return;
  view->size_handler_.disconnect();
  // Emptied before the load, so that address_on_its_way asks the engine from here on.
  if (auto address = std::exchange(view->pending_load_, std::nullopt))
    webkit_web_view_load_uri(view->widget_, address->c_str());
}

}  // namespace yf::linux_layer
