// One connection of a GObject signal to a handler, owned by the object the handler serves: it is
// disconnected when its owner goes, so the handler never runs on a freed owner, and it does
// nothing when the instance has gone first.
#pragma once

#include <glib-object.h>

#include <memory>
#include <utility>
#include <vector>

namespace yf::linux_layer {

class SignalConnection {
 public:
  SignalConnection() = default;
  // Connects `handler` to `signal` of `instance` with `data`; `flags` as for g_signal_connect_data
  // (G_CONNECT_AFTER, G_CONNECT_SWAPPED).
  SignalConnection(gpointer instance, const char* signal, GCallback handler, gpointer data,
                   GConnectFlags flags = GConnectFlags{});
  ~SignalConnection() { disconnect(); }
  SignalConnection(SignalConnection&& other) noexcept
      : instance_(std::move(other.instance_)), id_(std::exchange(other.id_, 0)) {}
  SignalConnection& operator=(SignalConnection&& other) noexcept;
  SignalConnection(const SignalConnection&) = delete;
  SignalConnection& operator=(const SignalConnection&) = delete;

  // The handler runs no more; nothing when it was never connected or the instance has gone.
  void disconnect();
  // Connected, and its instance still there.
  bool connected() const;

 private:
  // A weak reference at a fixed address, which GLib needs, whatever moves the connection.
  struct WeakInstance {
    explicit WeakInstance(gpointer instance) { g_weak_ref_init(&ref, instance); }
    ~WeakInstance() { g_weak_ref_clear(&ref); }
    WeakInstance(const WeakInstance&) = delete;
    WeakInstance& operator=(const WeakInstance&) = delete;
    GWeakRef ref;
  };
  std::unique_ptr<WeakInstance> instance_;
  gulong id_ = 0;
};

// The connections of one owner, all disconnected when it goes.
class SignalConnections {
 public:
  void connect(gpointer instance, const char* signal, GCallback handler, gpointer data,
               GConnectFlags flags = GConnectFlags{}) {
    connections_.emplace_back(instance, signal, handler, data, flags);
  }
  void disconnect_all() { connections_.clear(); }

 private:
  std::vector<SignalConnection> connections_;
};

}  // namespace yf::linux_layer
