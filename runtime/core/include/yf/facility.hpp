// A named extension of the shell, initialised in registration order during the build and told
// when the application exits.
#pragma once

#include <memory>
#include <string_view>

#include <yf/app.hpp>
#include <yf/result.hpp>

namespace yf {

class Platform;

enum class FacilityStart {
  proceed,       // go on with the build
  exit_process,  // this launch is done (it handed off to the running instance): exit with 0
};

class Facility {
 public:
  virtual ~Facility() = default;
  virtual std::string_view id() const = 0;
  virtual Result<FacilityStart> init(App& app, Platform& platform) = 0;
  virtual void on_exit() {}
};

// Facilities whose commands and page scripts are served by the platform layer; on their own they
// carry their identifier and take part in the order of initialisation.
class NamedFacility final : public Facility {
 public:
  explicit NamedFacility(std::string_view id) : id_(id) {}
  std::string_view id() const override { return id_; }
  Result<FacilityStart> init(App&, Platform&) override { return FacilityStart::proceed; }

 private:
  std::string_view id_;
};

inline std::unique_ptr<Facility> dialog_facility() {
  return std::make_unique<NamedFacility>("dialog");
}
inline std::unique_ptr<Facility> notification_facility() {
  return std::make_unique<NamedFacility>("notification");
}

class OpenerFacility final : public Facility {
 public:
  explicit OpenerFacility(bool intercept_links) : intercept_links_(intercept_links) {}
  std::string_view id() const override { return "opener"; }
  Result<FacilityStart> init(App&, Platform&) override { return FacilityStart::proceed; }
  bool intercepts_links() const { return intercept_links_; }

 private:
  bool intercept_links_;
};

}  // namespace yf
