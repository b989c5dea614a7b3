/*
 * Ties a signal handler to an owner while holding the instance only weakly, so a connection does
 * not keep the instance alive. Disconnecting and checking each take a strong reference for the
 * duration of the call and then drop it.
 */
#include "support/signal_connection.hpp"

namespace yf::linux_layer {

SignalConnection::SignalConnection(gpointer instance, const char* signal, GCallback handler,
                                   gpointer data, GConnectFlags flags)
    : instance_(std::make_unique<WeakInstance>(instance)),
      id_(g_signal_connect_data(instance, signal, handler, data, nullptr, flags)) {}

SignalConnection& SignalConnection::operator=(SignalConnection&& other) noexcept {
  if (this != &other) {
    // The old handler must go before its instance and id are overwritten, or nothing could
    // disconnect it later.
    disconnect();
    instance_ = std::move(other.instance_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void SignalConnection::disconnect() {
  // Clearing the id first makes a second call harmless.
  const gulong id = std::exchange(id_, 0);
  if (!instance_) return;
  if (gpointer instance = g_weak_ref_get(&instance_->ref)) {
    if (id) g_signal_handler_disconnect(instance, id);
    g_object_unref(instance);
  }
  instance_.reset();
}

bool SignalConnection::connected() const {
  if (!instance_ || !id_) return false;
  gpointer instance = g_weak_ref_get(&instance_->ref);
  if (!instance) return false;
  const bool connected = g_signal_handler_is_connected(instance, id_);
  g_object_unref(instance);
  return connected;
}

}  // namespace yf::linux_layer
