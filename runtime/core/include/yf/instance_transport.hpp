// The platform's means for one instance per user: a lock that only the first instance holds, and
// a channel on which later launches reach it.
#pragma once

#include <chrono>
#include <functional>
#include <span>

#include <yf/handoff_frame.hpp>
#include <yf/result.hpp>

namespace yf {

class InstanceTransport {
 public:
  virtual ~InstanceTransport() = default;

  enum class Claim { first_instance, already_running };
  // Tries to take the instance lock. A lock that cannot be created counts as first instance.
  virtual Claim claim() = 0;

  enum class Delivery { delivered, no_receiver, failed };
  // Sends one hand-off to the running instance and waits until it was handled, at most `limit`.
  virtual Delivery send(const HandoffFrame& frame, std::chrono::milliseconds limit) = 0;

  // Starts receiving on the event loop. Frames are handled one at a time.
  virtual Result<void> listen(std::function<void(const HandoffFrame&)> on_frame) = 0;

  // Releases the lock and stops receiving; later launches become first instances.
  virtual void release() = 0;

  // Whether a held lock always means a running instance (a lock that ends with its process): a
  // launch that cannot reach it then must not start a second instance on the same profile. Where
  // an independent instance may hold the lock without receiving, it runs independently too.
  virtual bool held_lock_means_instance() const { return false; }
};

}  // namespace yf
