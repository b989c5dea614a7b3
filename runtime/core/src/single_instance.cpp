#include <yf/single_instance.hpp>

#include <iostream>
#include <thread>

#include <yf/handoff_codec.hpp>
#include <yf/platform.hpp>

namespace yf {

SingleInstanceFacility::SingleInstanceFacility(HandoffCallback callback)
    : SingleInstanceFacility(std::move(callback), std::cerr) {}

SingleInstanceFacility::SingleInstanceFacility(HandoffCallback callback, std::ostream& diagnostics,
                                               std::chrono::milliseconds receiver_grace,
                                               std::chrono::milliseconds unreachable_limit)
    : callback_(std::move(callback)),
      diagnostics_(diagnostics),
      receiver_grace_(receiver_grace),
      unreachable_limit_(unreachable_limit) {}

HandoffFrame SingleInstanceFacility::handoff_frame(const Platform& platform) const {
  const LaunchInfo launch = platform.launch_info();
  HandoffFrame frame{kHandoffFormat, encode_handoff(launch.working_directory, launch.arguments)};
  if (frame.payload.size() <= kMaxHandoffPayload) return frame;

  // The receiver refuses larger frames, and the arguments only ever bring the window forward:
  // send the working directory and the program path, which always fit.
  diagnostics_ << "yaofan-community: the arguments (" << frame.payload.size()
               << " bytes) are too long to pass on to the running instance (at most "
               << kMaxHandoffPayload << "); it is brought forward without them\n";
  std::vector<std::string> program;
  if (!launch.arguments.empty()) program.push_back(launch.arguments.front());
  frame.payload = encode_handoff(launch.working_directory, program);
  if (frame.payload.size() > kMaxHandoffPayload)
    frame.payload = encode_handoff(launch.working_directory, {});
  return frame;
}

Result<FacilityStart> SingleInstanceFacility::init(App& app, Platform& platform) {
  transport_ = platform.instance_transport(app.config().identifier);
  const bool lock_means_instance = transport_->held_lock_means_instance();
  const auto grace_ends = std::chrono::steady_clock::now() +
                          (lock_means_instance ? unreachable_limit_ : receiver_grace_);
  std::optional<HandoffFrame> frame;
  while (transport_->claim() == InstanceTransport::Claim::already_running) {
    if (!frame) frame = handoff_frame(platform);
    switch (transport_->send(*frame, kHandoffSendLimit)) {
      case InstanceTransport::Delivery::delivered:
        return FacilityStart::exit_process;
      case InstanceTransport::Delivery::failed:
        // A failed or timed-out send still ends this launch; there is no retry.
        diagnostics_ << "yaofan-community: single_instance failed to forward arguments to the "
                        "running instance within "
                     << kHandoffSendLimit.count() << "ms\n";
        return FacilityStart::exit_process;
      case InstanceTransport::Delivery::no_receiver:
        break;
    }
    // Someone holds the lock but nobody receives: an instance that is starting or ending. Once
    // it has gone, the lock is ours; if it stays without receiving, run on our own, unless the
    // lock says that it is the instance, whose profile a second one must not open.
    if (std::chrono::steady_clock::now() >= grace_ends) {
      if (lock_means_instance) {
        diagnostics_ << "yaofan-community: the running instance holds the instance lock but did "
                        "not take the hand-off within "
                     << unreachable_limit_.count()
                     << "ms; this launch ends without opening its profile\n";
        return FacilityStart::exit_process;
      }
      role_ = Role::independent_instance;
      callback_ = nullptr;
      return FacilityStart::proceed;
    }
    std::this_thread::sleep_for(kReceiverPollInterval);
  }
  return receive(app);
}

Result<FacilityStart> SingleInstanceFacility::receive(App& app) {
  auto listening = transport_->listen([this, &app](const HandoffFrame& frame) {
    if (auto handoff = decode_handoff(frame.format, frame.payload); handoff && callback_)
      callback_(app, handoff->arguments, handoff->working_directory);
  });
  if (!listening) {
    run_independently(listening.error().message);
    return FacilityStart::proceed;
  }
  role_ = Role::first_instance;
  return FacilityStart::proceed;
}

void SingleInstanceFacility::run_independently(std::string_view why) {
  // Another user may have taken the place of the private folder; starting anyway beats not
  // starting at all, but the user should learn why later launches open windows of their own.
  diagnostics_ << "yaofan-community: running as an independent instance (" << why << ")\n";
  role_ = Role::independent_instance;
  callback_ = nullptr;
  transport_->release();
}

void SingleInstanceFacility::on_exit() {
  if (transport_ && role_ == Role::first_instance) transport_->release();
  transport_.reset();
}

}  // namespace yf
