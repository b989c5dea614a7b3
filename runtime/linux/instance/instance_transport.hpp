// One instance per user on Linux: an flock()ed file is the instance lock, and a Unix stream socket
// next to it is the channel on which later launches reach the running instance.
//
// Both live in the runtime folder (see locate_runtime_dir), which must be ours alone. The kernel
// drops an flock when its holder dies, so a killed instance never blocks the next launch; its
// stale socket file is replaced by the next instance that holds the lock.
//
// Wire protocol (one connection per launch): optionally an activation-token frame, then one
// hand-off frame, both in the HandoffFrameReader framing; the receiver answers with one byte once
// the hand-off frame has been handled, callback included, and closes the connection. A connection
// closed without that byte means the instance is on its way out.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <yf/instance_transport.hpp>
#include <yf/result.hpp>

#include "instance/private_folder.hpp"
#include "support/unique_fd.hpp"

namespace yf::linux_layer {

// Payload: the launching process's XDG_ACTIVATION_TOKEN, or else its DESKTOP_STARTUP_ID. Passing
// it on lets the running instance take the focus, as if the second launch had granted it the
// foreground right.
inline constexpr std::uint32_t kActivationTokenFormat = 0x59464154;

// The byte with which the receiver confirms a handled hand-off.
inline constexpr std::uint8_t kHandoffAck = 0x06;

// Connections that have not delivered a hand-off by then are dropped.
inline constexpr std::chrono::milliseconds kIdleConnectionLimit{10'000};

// While the descriptor table is full, accepting pauses for this long, doubling up to the maximum.
inline constexpr std::chrono::milliseconds kAcceptBackoffStart{50};
inline constexpr std::chrono::milliseconds kAcceptBackoffMax{1'000};

// Gets the activation token of a hand-off right before the hand-off itself is passed on, and
// nothing right after it: the token belongs to that one hand-off.
using ActivationTokenHandler = std::function<void(std::optional<std::string> token)>;

// The activation token that a launch passes on, read from this process's environment. Read it
// before GTK starts: GTK takes DESKTOP_STARTUP_ID out of the environment for its own windows.
std::optional<std::string> activation_token_from_environment();

class UnixInstanceTransport final : public InstanceTransport {
 public:
  // `runtime_dir_override`, when not empty, replaces the runtime folder and is held to the rules
  // of a private folder. `idle_limit` is how long an incomplete connection is kept.
  UnixInstanceTransport(std::string_view identifier, std::string runtime_dir_override = {},
                        std::chrono::milliseconds idle_limit = kIdleConnectionLimit);
  ~UnixInstanceTransport() override;
  UnixInstanceTransport(const UnixInstanceTransport&) = delete;
  UnixInstanceTransport& operator=(const UnixInstanceTransport&) = delete;

  // Takes the lock and, when it was free, binds the socket at once, so that launches arriving
  // before listen() wait in the socket's backlog instead of running on their own.
  Claim claim() override;
  // Sends the launch's activation token (if any, see set_launch_activation_token), then `frame`. A
  // socket that is missing, refuses the connection or closes it unanswered is `no_receiver`.
  Delivery send(const HandoffFrame& frame, std::chrono::milliseconds limit) override;
  // Serves the socket on the calling thread's default GLib main context. Fails when claim() did
  // not leave this process holding the lock and a bound socket (say, an unsafe runtime folder).
  Result<void> listen(std::function<void(const HandoffFrame&)> on_frame) override;
  void release() override;
  // The lock is an flock on a file of the user's own: the kernel drops it with its process.
  bool held_lock_means_instance() const override { return true; }

  // Set before listen(); called on the event loop like on_frame. A token that is not followed by
  // a hand-off on the same connection is discarded.
  void set_activation_token_handler(ActivationTokenHandler handler);
  // The token that send() passes on: this launch's, as read at its start.
  void set_launch_activation_token(std::optional<std::string> token) {
    launch_token_ = std::move(token);
  }

  const std::string& lock_path() const { return lock_path_; }
  const std::string& socket_path() const { return socket_path_; }

 private:
  struct Receiver;

  std::string lock_path_;
  std::string socket_path_;
  std::optional<Error> setup_error_;  // why no lock or socket can be had in the runtime folder
  std::chrono::milliseconds idle_limit_;

  UniqueFd lock_fd_;    // held with LOCK_EX while this process is the first instance
  UniqueFd socket_fd_;  // bound and listening once the lock is held
  dev_t socket_dev_ = 0;
  ino_t socket_ino_ = 0;

  ActivationTokenHandler on_token_;
  std::optional<std::string> launch_token_;
  std::unique_ptr<Receiver> receiver_;
};

// The Linux transport for `identifier` (see UnixInstanceTransport).
std::unique_ptr<UnixInstanceTransport> make_instance_transport(
    std::string_view identifier, std::string runtime_dir_override = {});

}  // namespace yf::linux_layer
