/*
 * A repeating main-loop timer feeds memory readings to the guard, and an excess goes to the
 * owner's callback; a page change resets the guard's state between ticks.
 */
#include "web/ui_memory_watch.hpp"

#include <utility>

#include "support/process.hpp"

namespace yf::linux_layer {

UiMemoryWatch::UiMemoryWatch(std::function<void(const UiMemoryExcess&)> on_excess)
    : on_excess_(std::move(on_excess)) {
  timer_ = g_timeout_add(static_cast<guint>(UiMemoryGuard::kInterval.count()), on_tick, this);
}

UiMemoryWatch::~UiMemoryWatch() {
  stop();
}

void UiMemoryWatch::stop() {
  if (timer_) g_source_remove(std::exchange(timer_, 0));
}

void UiMemoryWatch::shown(bool shown) {
  // A zero timer means that reading memory has failed and the watch has ended.
  if (!timer_) return;
  if (!shown) {
    guard_.nothing_shown();
    return;
  }
  if (auto used = private_memory()) guard_.page_shown(*used);
}

gboolean UiMemoryWatch::on_tick(gpointer self) {
  auto* watch = static_cast<UiMemoryWatch*>(self);
  auto used = private_memory();
  if (!used) {
    g_printerr("the client's own memory goes unguarded: %s\n", used.error().message.c_str());
    // Returning G_SOURCE_REMOVE destroys the source, so the id is cleared first to keep stop()
    // from removing it again.
    watch->timer_ = 0;
    return G_SOURCE_REMOVE;
  }
  // Last: the owner may end the page and show another, which calls shown() again.
  if (auto excess = watch->guard_.reading(*used)) watch->on_excess_(*excess);
  return G_SOURCE_CONTINUE;
}

}  // namespace yf::linux_layer
