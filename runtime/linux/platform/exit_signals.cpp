/*
 * Keeps one GLib source per signal; each calls the shared callback from the loop and stays
 * installed, so a repeated signal calls it again.
 */
#include "platform/exit_signals.hpp"

#include <glib-unix.h>

#include <csignal>

namespace yf::linux_layer {

ExitSignals::ExitSignals(std::function<void()> on_signal) : on_signal_(std::move(on_signal)) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP})
    sources_.push_back(g_unix_signal_add(
        signal,
        [](gpointer self) -> gboolean {
          static_cast<ExitSignals*>(self)->on_signal_();
          return G_SOURCE_CONTINUE;
        },
        this));
}

ExitSignals::~ExitSignals() {
  // The sources hold a bare `this`, so they must not outlive it.
  for (const guint source : sources_) g_source_remove(source);
}

}  // namespace yf::linux_layer
