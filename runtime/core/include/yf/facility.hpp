// A named extension of the shell: it registers its commands and page scripts while the shell is
// built, is initialised in registration order and is told when the application exits.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include <yf/app.hpp>
#include <yf/command.hpp>
#include <yf/result.hpp>

namespace yf {

class Platform;

enum class FacilityStart {
  proceed,       // go on with the build
  exit_process,  // this launch is done (it handed off to the running instance): exit with 0
};

// What a facility adds to the shell. Page scripts run at document start in every frame of local
// pages only; they reach native code through the page-side call function.
struct FacilityRegistration {
  CommandRegistry& commands;
  std::vector<std::string_view>& page_scripts;
};

class Facility {
 public:
  virtual ~Facility() = default;
  virtual std::string_view id() const = 0;
  // Called once during the build, before init.
  virtual Result<void> register_with(FacilityRegistration&) { return success(); }
  virtual Result<FacilityStart> init(App& app, Platform& platform) = 0;
  virtual void on_exit() {}
};

// The dialog facility: message box, open and save pickers; replaces `alert` and `confirm`.
std::unique_ptr<Facility> dialog_facility();
// The notification facility: desktop notifications; replaces `Notification`.
std::unique_ptr<Facility> notification_facility();
// The opener facility: URLs to the default handler, files revealed in the file manager; with
// `intercept_links`, clicks that would open a link in a new window open it with the system.
std::unique_ptr<Facility> opener_facility(bool intercept_links);

}  // namespace yf
