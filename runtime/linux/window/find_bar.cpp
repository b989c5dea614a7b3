/*
 * Drives the engine's text search from a small bar of GTK widgets. Typing leads to search(), and
 * the buttons and keys lead to step() or close(). The engine answers later through signals, whose
 * handlers write the label beside the field. As the window can change the view it shows, search()
 * and step() fetch their controller through controller(), which moves the signal handlers to the
 * current view first. The field and buttons exist only after open() has called build(), so code
 * that touches them relies on that order.
 */
#include "window/find_bar.hpp"

#include <string>
#include <utility>

#include <yf/find_count.hpp>

namespace yf::linux_layer {
namespace {

// With wrap-around, going on from the last match leads to the first, and back from the first to
// the last.
constexpr auto kFindOptions = static_cast<guint32>(WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE) |
                              static_cast<guint32>(WEBKIT_FIND_OPTIONS_WRAP_AROUND);

GtkWidget* icon_button(const char* icon, const char* name) {
  GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
  gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
  gtk_widget_set_tooltip_text(button, name);
  // Assistive technology would otherwise name the button after its icon, in English.
  atk_object_set_name(gtk_widget_get_accessible(button), name);
  // A mouse click on a button leaves the keyboard focus where it was, so the user can go on typing
  // in the field.
  gtk_widget_set_focus_on_click(button, FALSE);
  return button;
}

}  // namespace

FindBar::FindBar(std::function<WebKitWebView*()> current) : current_(std::move(current)) {
  GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  // A new widget has a floating reference. Sinking it makes bar_ a real owner, so the bar stays
  // valid whether or not it is packed into a container.
  bar_.reset(GTK_WIDGET(g_object_ref_sink(bar)));
  g_object_set(bar, "margin", 4, nullptr);
  gtk_widget_set_no_show_all(bar, TRUE);  // showing the window does not open it
}

void FindBar::build() {
  // Made at the first opening: the field lays its placeholder out at once, and that loads the
  // fonts for its text, which a window that never searches has no use for.
  GtkWidget* bar = bar_.get();
  entry_ = gtk_search_entry_new();
  gtk_entry_set_placeholder_text(GTK_ENTRY(entry_), "在页面中查找");
  atk_object_set_name(gtk_widget_get_accessible(entry_), "在页面中查找");
  gtk_entry_set_width_chars(GTK_ENTRY(entry_), 24);
  count_ = gtk_label_new("");
  gtk_widget_set_margin_start(count_, 4);
  gtk_widget_set_margin_end(count_, 4);
  previous_ = icon_button("go-up-symbolic", "上一个");
  next_ = icon_button("go-down-symbolic", "下一个");
  close_ = icon_button("window-close-symbolic", "关闭");
  gtk_box_pack_start(GTK_BOX(bar), entry_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(bar), previous_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(bar), next_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(bar), count_, FALSE, FALSE, 0);
  gtk_box_pack_end(GTK_BOX(bar), close_, FALSE, FALSE, 0);
  // Each child is shown by itself because the bar is marked no-show-all, which makes
  // gtk_widget_show_all() on the bar do nothing. The bar becomes visible in open().
  for (GtkWidget* child : {entry_, previous_, next_, count_, close_}) gtk_widget_show_all(child);

  controls_.connect(entry_, "search-changed", G_CALLBACK(on_changed), this);
  controls_.connect(entry_, "activate", G_CALLBACK(on_next), this);
  controls_.connect(entry_, "next-match", G_CALLBACK(on_next), this);
  controls_.connect(entry_, "previous-match", G_CALLBACK(on_previous), this);
  controls_.connect(entry_, "stop-search", G_CALLBACK(on_stop), this);
  controls_.connect(entry_, "key-press-event", G_CALLBACK(on_entry_key), this);
  controls_.connect(next_, "clicked", G_CALLBACK(on_next), this);
  controls_.connect(previous_, "clicked", G_CALLBACK(on_previous), this);
  controls_.connect(close_, "clicked", G_CALLBACK(on_stop), this);
  // Esc on the bar's buttons too, as in the field: keys not handled there reach the bar.
  controls_.connect(bar, "key-press-event", G_CALLBACK(on_bar_key), this);
}

FindBar::~FindBar() {
  // A controller that outlives this object would otherwise call on_controller_gone() with a
  // dangling pointer.
  forget_controller();
}

void FindBar::open() {
  // A null entry_ marks a bar not yet built, so the widgets are made and connected just once.
  if (!entry_) build();
  gtk_widget_show(bar_.get());
  gtk_widget_grab_focus(entry_);  // selects the text
  search();
}

void FindBar::close() {
  WebKitWebView* view = current_();
  // Only the page shown has a search to end: another view may be gone by now.
  if (view && webkit_web_view_get_find_controller(view) == controller_)
    webkit_find_controller_search_finish(controller_);
  // Dropping the handlers before clearing the label keeps a late count from writing into the
  // closed bar.
  forget_controller();
  gtk_label_set_text(GTK_LABEL(count_), "");
  gtk_widget_hide(bar_.get());
  if (view) gtk_widget_grab_focus(GTK_WIDGET(view));
}

WebKitFindController* FindBar::controller() {
  WebKitWebView* view = current_();
  if (!view) {
    forget_controller();
    return nullptr;
  }
  WebKitFindController* wanted = webkit_web_view_get_find_controller(view);
  // While the view stays the same nothing is connected again. Otherwise each search would add
  // another pair of handlers and another weak reference.
  if (controller_ != wanted) {
    forget_controller();
    controller_ = wanted;
    // The view owns its controller; the pointer is cleared when they go.
    g_object_weak_ref(G_OBJECT(wanted), on_controller_gone, this);
    controller_handlers_.connect(wanted, "counted-matches", G_CALLBACK(on_counted), this);
    controller_handlers_.connect(wanted, "failed-to-find-text", G_CALLBACK(on_not_found), this);
  }
  return wanted;
}

void FindBar::forget_controller() {
  if (!controller_) return;
  controller_handlers_.disconnect_all();
  // GLib finds the weak reference by its function and data together, so both must match those
  // given to g_object_weak_ref(). It aborts with an error if there is no such pair, hence the
  // early return for a null controller_.
  g_object_weak_unref(G_OBJECT(controller_), on_controller_gone, this);
  controller_ = nullptr;
}

void FindBar::on_controller_gone(gpointer self, GObject*) {
  auto* bar = static_cast<FindBar*>(self);
  // The weak reference is used up by the time GLib makes this call, so forget_controller(), which
  // would remove it again, must not be used here.
  bar->controller_ = nullptr;
  bar->controller_handlers_.disconnect_all();  // gone with it
}

void FindBar::search() {
  WebKitFindController* finder = controller();
  if (!finder) return;
  const char* text = gtk_entry_get_text(GTK_ENTRY(entry_));
  // An emptied field ends the search, which takes the highlights off the page, and clears the old
  // count.
  if (!*text) {
    webkit_find_controller_search_finish(finder);
    gtk_label_set_text(GTK_LABEL(count_), "");
    return;
  }
  webkit_find_controller_search(finder, text, kFindOptions, kFindMatchLimit);
  // Searching marks the matches, while the number comes from this separate request and arrives in
  // on_counted(). Both calls take the same text, options and limit so that the number fits what is
  // marked.
  webkit_find_controller_count_matches(finder, text, kFindOptions, kFindMatchLimit);
}

void FindBar::step(bool backwards) {
  // With an empty field there is nothing to step through. This also keeps the fallback to search()
  // below from running without a text.
  if (!*gtk_entry_get_text(GTK_ENTRY(entry_))) return;
  WebKitFindController* finder = controller();
  if (!finder) return;
  // A search started on another page (the window shows another view now) starts afresh.
  if (!webkit_find_controller_get_search_text(finder)) return search();
  if (backwards)
    webkit_find_controller_search_previous(finder);
  else
    webkit_find_controller_search_next(finder);
}

void FindBar::on_changed(GtkSearchEntry*, gpointer self) {
  static_cast<FindBar*>(self)->search();
}

void FindBar::on_next(GtkWidget*, gpointer self) {
  static_cast<FindBar*>(self)->step(/*backwards=*/false);
}

void FindBar::on_previous(GtkWidget*, gpointer self) {
  static_cast<FindBar*>(self)->step(/*backwards=*/true);
}

void FindBar::on_stop(GtkWidget*, gpointer self) {
  static_cast<FindBar*>(self)->close();
}

gboolean FindBar::on_entry_key(GtkWidget*, GdkEventKey* event, gpointer self) {
  const bool enter = event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter ||
                     event->keyval == GDK_KEY_ISO_Enter;
  // Plain Enter is let through, so the field emits "activate" and on_next() runs. For Shift+Enter,
  // returning TRUE stops the key before the field sees it. Otherwise the same press would step
  // back and then forward again.
  if (!enter || !(event->state & GDK_SHIFT_MASK)) return FALSE;
  static_cast<FindBar*>(self)->step(/*backwards=*/true);
  return TRUE;
}

gboolean FindBar::on_bar_key(GtkWidget*, GdkEventKey* event, gpointer self) {
  if (event->keyval != GDK_KEY_Escape) return FALSE;
  static_cast<FindBar*>(self)->close();
  return TRUE;
}

void FindBar::on_counted(WebKitFindController*, guint count, gpointer self) {
  auto* bar = static_cast<FindBar*>(self);
  gtk_label_set_text(GTK_LABEL(bar->count_), find_count_text(count).c_str());
}

void FindBar::on_not_found(WebKitFindController*, gpointer self) {
  gtk_label_set_text(GTK_LABEL(static_cast<FindBar*>(self)->count_), "没有找到");
}

}  // namespace yf::linux_layer
