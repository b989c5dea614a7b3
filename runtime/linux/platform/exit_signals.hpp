// The signals that end a desktop session's programs (SIGTERM at logout, SIGHUP when the terminal
// goes, SIGINT for Ctrl+C) turned into a normal exit request on the event loop.
#pragma once

#include <glib.h>

#include <functional>
#include <vector>

namespace yf::linux_layer {

class ExitSignals {
 public:
  // `on_signal` runs on the default main context's loop, not in the signal handler.
  explicit ExitSignals(std::function<void()> on_signal);
  ~ExitSignals();
  ExitSignals(const ExitSignals&) = delete;
  ExitSignals& operator=(const ExitSignals&) = delete;

 private:
  std::function<void()> on_signal_;
  std::vector<guint> sources_;
};

}  // namespace yf::linux_layer
