// The window's find bar over the engine's find controller: finds as the user types, Enter and
// Shift+Enter go to the next and the previous match, the number of matches shows beside the
// field, and Esc closes the bar and gives the page the focus back.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>

#include "support/gobject_ptr.hpp"
#include "support/signal_connection.hpp"

namespace yf::linux_layer {

class FindBar {
 public:
  // `current` gives the web view that the window shows.
  explicit FindBar(std::function<WebKitWebView*()> current);
  ~FindBar();
  FindBar(const FindBar&) = delete;
  FindBar& operator=(const FindBar&) = delete;

  // The bar, hidden and empty until first opened, to be packed into the window.
  GtkWidget* widget() const { return bar_.get(); }
  // Shows the bar with the field focused and its text selected, searching again for it.
  void open();

 private:
  void build();
  void search();
  void step(bool backwards);
  void close();
  // The find controller of the view the window shows, followed from now on.
  WebKitFindController* controller();
  void forget_controller();

  static void on_changed(GtkSearchEntry*, gpointer self);
  static void on_next(GtkWidget*, gpointer self);
  static void on_previous(GtkWidget*, gpointer self);
  static void on_stop(GtkWidget*, gpointer self);
  static gboolean on_bar_key(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean on_entry_key(GtkWidget*, GdkEventKey* event, gpointer self);
  static void on_counted(WebKitFindController*, guint count, gpointer self);
  static void on_not_found(WebKitFindController*, gpointer self);
  static void on_controller_gone(gpointer self, GObject*);

  std::function<WebKitWebView*()> current_;
  GObjectPtr<GtkWidget> bar_;
  GtkWidget* entry_ = nullptr;  // owned by bar_, like the rest of its children; null until built
  GtkWidget* count_ = nullptr;
  GtkWidget* previous_ = nullptr;
  GtkWidget* next_ = nullptr;
  GtkWidget* close_ = nullptr;
  WebKitFindController* controller_ = nullptr;  // the shown view's, followed while it lives
  SignalConnections controls_;                  // of the bar's own widgets
  SignalConnections controller_handlers_;
};

}  // namespace yf::linux_layer
