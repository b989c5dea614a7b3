// Assembles the application from its facilities and setup step, then builds and runs it.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string_view>
#include <vector>

#include <yf/app.hpp>
#include <yf/app_context.hpp>
#include <yf/facility.hpp>
#include <yf/platform.hpp>

namespace yf {

using SetupStep = std::function<Result<void>(App&)>;
using ContextFactory = std::function<Result<AppContext>()>;

inline constexpr int kExitFatal = 101;
inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

class ShellBuilder {
 public:
  ShellBuilder& facility(std::unique_ptr<Facility> facility);
  ShellBuilder& setup(SetupStep step);

  // Builds the shell from the context and runs it until the application exits. Returns the
  // process's exit status; fatal failures are written to `errors`.
  int build_and_run(AppContext context, Platform& platform, std::ostream& errors) &&;

  const std::vector<std::unique_ptr<Facility>>& facilities() const { return facilities_; }

 private:
  std::vector<std::unique_ptr<Facility>> facilities_;
  SetupStep setup_;
};

// The whole startup sequence after the builder is filled in: the context is made on its own
// thread with an 8 MiB stack, then the shell is built and run.
int run_application(ShellBuilder builder, const ContextFactory& make_context, Platform& platform,
                    std::ostream& errors);

}  // namespace yf
