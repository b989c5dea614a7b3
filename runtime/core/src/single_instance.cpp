#include <yf/single_instance.hpp>

#include <yf/handoff_codec.hpp>
#include <yf/platform.hpp>

namespace yf {

Result<FacilityStart> SingleInstanceFacility::init(App& app, Platform& platform) {
  transport_ = platform.instance_transport(app.config().identifier);
  if (transport_->claim() == InstanceTransport::Claim::already_running) {
    const LaunchInfo launch = platform.launch_info();
    const HandoffFrame frame{kHandoffFormat,
                             encode_handoff(launch.working_directory, launch.arguments)};
    switch (transport_->send(frame, kHandoffSendLimit)) {
      case InstanceTransport::Delivery::no_receiver:
        // Someone holds the lock but nobody listens: run on our own and receive nothing.
        role_ = Role::independent_instance;
        callback_ = nullptr;
        return FacilityStart::proceed;
      case InstanceTransport::Delivery::delivered:
      case InstanceTransport::Delivery::failed:
        // A failed or timed-out send still ends this launch; there is no retry.
        return FacilityStart::exit_process;
    }
  }

  role_ = Role::first_instance;
  auto listening = transport_->listen([this, &app](const HandoffFrame& frame) {
    if (auto handoff = decode_handoff(frame.format, frame.payload); handoff && callback_)
      callback_(app, handoff->arguments, handoff->working_directory);
  });
  if (!listening) return Error{"single-instance: " + listening.error().message};
  return FacilityStart::proceed;
}

void SingleInstanceFacility::on_exit() {
  if (transport_ && role_ == Role::first_instance) transport_->release();
  transport_.reset();
}

}  // namespace yf
