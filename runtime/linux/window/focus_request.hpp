// Asking the window manager to make a window the active one. A window manager that prevents focus
// stealing may ignore the first request; it is repeated once, with the same timestamp, but only
// while nothing else has happened to the focus, so a window the user activated in the meantime
// keeps it.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>

#include "support/signal_connection.hpp"

namespace yf::linux_layer {

class FocusRequest {
 public:
  explicit FocusRequest(GtkWindow* window) : window_(window) {}
  ~FocusRequest() { cancel(); }
  FocusRequest(const FocusRequest&) = delete;
  FocusRequest& operator=(const FocusRequest&) = delete;

  // Presents the window; `startup_id` (a launch's activation token) goes with this one request.
  // With `retry`, asks once more after a short while if the first request changed nothing.
  void present(const std::optional<std::string>& startup_id, bool retry);
  void cancel();

 private:
  static gboolean on_retry(gpointer self);
  static void on_focus_changed(GObject*, GParamSpec*, gpointer self);

  GtkWindow* window_;  // not owned; outlives this object
  guint32 time_ = GDK_CURRENT_TIME;
  std::optional<unsigned long> active_before_;
  guint retry_source_ = 0;
  SignalConnection focus_handler_;
};

}  // namespace yf::linux_layer
