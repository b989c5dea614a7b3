// Reads the client's own private memory on the main loop every UiMemoryGuard::kInterval and
// tells its owner when the page shown has taken it past the page's bound (yf/ui_memory_guard.hpp).
// Where the process's memory cannot be read, it says so once on standard error and stops.
#pragma once

#include <glib.h>

#include <functional>

#include <yf/ui_memory_guard.hpp>

namespace yf::linux_layer {

class UiMemoryWatch {
 public:
  explicit UiMemoryWatch(std::function<void(const UiMemoryExcess&)> on_excess);
  ~UiMemoryWatch();
  UiMemoryWatch(const UiMemoryWatch&) = delete;
  UiMemoryWatch& operator=(const UiMemoryWatch&) = delete;

  // Another page is shown (none: `shown` false); its bound starts from the memory now.
  void shown(bool shown);

 private:
  void stop();
  static gboolean on_tick(gpointer self);

  std::function<void(const UiMemoryExcess&)> on_excess_;
  UiMemoryGuard guard_;
  guint timer_ = 0;
};

}  // namespace yf::linux_layer
