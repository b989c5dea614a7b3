// The single-instance facility: the first launch keeps the instance lock and receives hand-offs;
// a later launch sends its working directory and arguments to it and ends.
#pragma once

#include <chrono>
#include <functional>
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

class SingleInstanceFacility final : public Facility {
 public:
  explicit SingleInstanceFacility(HandoffCallback callback) : callback_(std::move(callback)) {}

  std::string_view id() const override { return "single-instance"; }
  Result<FacilityStart> init(App& app, Platform& platform) override;
  void on_exit() override;

  enum class Role { undecided, first_instance, independent_instance };
  Role role() const { return role_; }

 private:
  HandoffCallback callback_;
  std::unique_ptr<InstanceTransport> transport_;
  Role role_ = Role::undecided;
};

}  // namespace yf
