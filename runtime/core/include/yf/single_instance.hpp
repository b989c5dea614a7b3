// The single-instance facility: the first launch keeps the instance lock and receives hand-offs;
// a later launch sends its working directory and arguments to it and ends.
#pragma once

#include <chrono>
#include <functional>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>

#include <yf/facility.hpp>
#include <yf/handoff_codec.hpp>
#include <yf/instance_transport.hpp>

namespace yf {

using HandoffCallback =
    std::function<void(App& app, std::span<const std::string> arguments, std::string_view cwd)>;

inline constexpr std::chrono::milliseconds kHandoffSendLimit{10'000};
// How long a launch that finds the lock held but nobody receiving keeps trying: the instance may
// be between taking the lock and opening its channel, or on its way out.
inline constexpr std::chrono::milliseconds kReceiverGrace{2'000};
inline constexpr std::chrono::milliseconds kReceiverPollInterval{10};

class SingleInstanceFacility final : public Facility {
 public:
  // Hand-offs that fail, and running without the lock, are reported on `diagnostics`.
  explicit SingleInstanceFacility(HandoffCallback callback);
  // `receiver_grace` is how long a launch tries to reach an instance that holds the lock without
  // receiving before it runs independently; where the lock always means an instance, it tries for
  // `unreachable_limit` and then ends instead.
  SingleInstanceFacility(HandoffCallback callback, std::ostream& diagnostics,
                         std::chrono::milliseconds receiver_grace = kReceiverGrace,
                         std::chrono::milliseconds unreachable_limit = kHandoffSendLimit);

  std::string_view id() const override { return "single-instance"; }
  Result<FacilityStart> init(App& app, Platform& platform) override;
  void on_exit() override;

  enum class Role { undecided, first_instance, independent_instance };
  Role role() const { return role_; }

 private:
  // The hand-off of this launch, cut down to what the receiver accepts.
  HandoffFrame handoff_frame(const Platform& platform) const;
  Result<FacilityStart> receive(App& app);
  void run_independently(std::string_view why);

  HandoffCallback callback_;
  std::ostream& diagnostics_;
  std::chrono::milliseconds receiver_grace_;
  std::chrono::milliseconds unreachable_limit_;
  std::unique_ptr<InstanceTransport> transport_;
  Role role_ = Role::undecided;
};

}  // namespace yf
