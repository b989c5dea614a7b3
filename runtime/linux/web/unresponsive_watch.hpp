// A web view's watch on its engine process: when the page stops responding for long (the
// engine's is-web-process-responsive), the user is asked whether to wait or to load the page
// again, by the core's rule (yf/unresponsive_page.hpp); only then is the process ended. When the
// view goes while its process does not respond, the process is ended at once: a page spinning in
// a loop would otherwise keep it busy for seconds after the client has gone, since it reads no
// message telling it to stop.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>

#include <yf/unresponsive_page.hpp>

#include "support/signal_connection.hpp"

namespace yf::linux_layer {

class UnresponsiveWatch {
 public:
  // `end_process` ends the view's engine process (the view's own way of doing it).
  UnresponsiveWatch(WebKitWebView* view, std::function<void()> end_process);
  ~UnresponsiveWatch();
  UnresponsiveWatch(const UnresponsiveWatch&) = delete;
  UnresponsiveWatch& operator=(const UnresponsiveWatch&) = delete;

 private:
  void act(UnresponsivePage::Action action);
  void schedule_check();
  void ask();
  void withdraw();
  static void on_responsiveness(GObject*, GParamSpec*, gpointer self);
  static void on_question_gone(GtkWidget*, gpointer self);
  static gboolean on_check(gpointer self);
  static void on_answer(GtkDialog* question, gint response, gpointer self);
  static void on_view_destroyed(GtkWidget* view, gpointer);

  WebKitWebView* view_;
  std::function<void()> end_process_;
  UnresponsivePage policy_;
  guint check_ = 0;                // the timer that asks in time
  GtkWidget* question_ = nullptr;  // the question while it is shown
  SignalConnections handlers_;
};

}  // namespace yf::linux_layer
