/*
 * Starts the application, runs its event loop and shuts it down again in a fixed order.
 * run_application has the context made through run_on_thread and passes it to build_and_run, which
 * prepares the engine folder and event loop, registers commands, starts the facilities and then
 * hands control to the platform. The platform receives on_ready, which creates the windows and
 * runs the setup step. Registry, resolver, scheme and dispatcher are locals of build_and_run, so
 * they last until the loop has ended. Failures are written to errors and give kExitFatal.
 */
#include <yf/shell.hpp>

#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include <yf/asset_resolver.hpp>
#include <yf/builtin_commands.hpp>
#include <yf/command_dispatcher.hpp>
#include <yf/engine_location.hpp>
#include <yf/local_scheme.hpp>

namespace yf {
namespace {

// The page of the store that hands over to the community site (ui/index.html).
constexpr std::string_view kLandingPage = "index.html";

// The running application handed to facilities and to the program's callbacks.
class RunningApp final : public App {
 public:
  RunningApp(const AppConfig& config, Platform& platform) : config_(config), platform_(platform) {}

  const AppConfig& config() const override { return config_; }
  Window* get_window(std::string_view label) override { return platform_.find_window(label); }
  Result<MenuItem> create_menu_item(std::string id, std::string text, bool enabled,
                                    std::optional<std::string> accelerator) override {
    if (id.empty()) return Error{"a menu item needs an id"};
    return MenuItem{std::move(id), std::move(text), enabled, std::move(accelerator)};
  }
  Result<Menu> create_menu(std::vector<MenuItem> items) override { return Menu{std::move(items)}; }
  Result<void> build_tray_icon(TrayIconDefinition definition) override {
    return platform_.build_tray_icon(std::move(definition), *this);
  }
  void request_exit(int code) override { platform_.request_exit(code); }

 private:
  // Held by reference, so the configuration and the platform must outlive this object.
  const AppConfig& config_;
  Platform& platform_;
};

std::optional<std::string> profile_dir(const AppConfig& config, const Platform& platform) {
  auto base = platform.local_data_dir();
  if (!base) return std::nullopt;  // the engine's default location applies
  return base.value() + "/" + std::string(config.identifier);
}

}  // namespace

// Facilities are registered, started and told to exit in the order in which they were added.
ShellBuilder& ShellBuilder::facility(std::unique_ptr<Facility> facility) {
  facilities_.push_back(std::move(facility));
  return *this;
}

// Holds a single step; a second call replaces the first.
ShellBuilder& ShellBuilder::setup(SetupStep step) {
  setup_ = std::move(step);
  return *this;
}

int ShellBuilder::build_and_run(AppContext context, Platform& platform, std::ostream& errors) && {
  // Both config and pages are dereferenced without a test and must be set; permissions may be
  // null.
  const AppConfig& config = *context.config;
  auto fatal = [&errors](std::string_view what) {
    errors << "yaofan-community: " << what << '\n';
    return kExitFatal;
  };

  // Done before the event loop and the windows are created, so that the variable is already in
  // place for them.
  if (auto folder = engine_folder_override(config.engine_install, platform.executable_path())) {
    if (auto set = platform.set_environment(kEngineFolderVariable, *folder); !set)
      return fatal(set.error().message);
  }
  if (auto loop = platform.create_event_loop(context); !loop)
    return fatal("failed to run the application: " + loop.error().message);

  CommandRegistry commands;
  if (auto builtins = register_builtin_commands(commands); !builtins)
    return fatal("failed to run the application: " + builtins.error().message);
  std::vector<std::string_view> page_scripts;
  // Facilities add their commands and page scripts through this object, which is why web_view is
  // put together only after all of them have registered.
  FacilityRegistration registration{commands, page_scripts};

  RunningApp app(config, platform);
  // Reaches every facility, including those behind one that failed or asked to exit, so on_exit
  // must cope with a facility whose init never ran.
  auto exit_facilities = [this] {
    for (auto& f : facilities_) f->on_exit();
  };
  for (auto& f : facilities_) {
    auto registered = f->register_with(registration);
    // A failed registration skips init and carries its error into started, so one branch below
    // handles both failures.
    auto started = registered ? f->init(app, platform) : Result<FacilityStart>(registered.error());
    if (!started) {
      exit_facilities();
      platform.exit_cleanup();
      return fatal("failed to run the application: " + started.error().message);
    }
    // A facility can end the launch without an error, as the single-instance one does after trying
    // to pass its arguments to the running instance. No window has been created by then.
    if (started.value() == FacilityStart::exit_process) {
      exit_facilities();
      platform.exit_cleanup();
      return 0;
    }
  }

  const AssetResolver resolver(*context.pages);
  const LocalScheme scheme(resolver, platform.local_origin());
  // Stands in when the context has no permissions; find returns null for every command in an empty
  // set. Being a named object, it can be referred to for the whole run.
  const PermissionSet no_permissions{};
  const CommandDispatcher dispatcher(context.permissions ? *context.permissions : no_permissions,
                                     commands, app, platform);
  const WebViewSetup web_view{&scheme, profile_dir(config, platform), &dispatcher, page_scripts};
  // Only the landing page hands over to the site; a window that starts elsewhere keeps its view.
  WebViewSetup landing_view = web_view;
  landing_view.site_origin = context.site_origin;

  // Windows come before the setup step, so the step can look them up through app. The first
  // failure ends the sequence and leaves the remaining windows uncreated.
  auto on_ready = [&]() -> Result<void> {
    for (const auto& window : config.windows) {
      if (!window.create_at_start) continue;
      const bool starts_on_landing_page = window.start_page == kLandingPage;
      if (auto created =
              platform.create_window(window, starts_on_landing_page ? landing_view : web_view);
          !created)
        return Error{"Failed to setup app: " + created.error().message};
    }
    if (setup_) {
      if (auto ran = setup_(app); !ran)
        return Error{"Failed to setup app: error encountered during setup hook: " +
                     ran.error().message};
    }
    return success();
  };

  auto ended = platform.run(on_ready);
  // Facilities exit before the platform cleans up, and both steps happen even when the loop ended
  // with an error, which is reported only afterwards.
  exit_facilities();
  platform.exit_cleanup();
  if (!ended) return fatal(ended.error().message);
  return ended.value();
}

int run_application(ShellBuilder builder, const ContextFactory& make_context, Platform& platform,
                    std::ostream& errors) {
  // Empty means that the factory never delivered a result, as opposed to one that returned an
  // error and so has a message to print.
  std::optional<Result<AppContext>> made;
  // The lambda writes to made by reference, so run_on_thread must not return before the function
  // has finished.
  auto thread = platform.run_on_thread(kContextThreadStack, "generated-context",
                                       [&] { made.emplace(make_context()); });
  if (!thread) {
    errors << "yaofan-community: unable to create thread with 8MiB stack: "
           << thread.error().message << '\n';
    return kExitFatal;
  }
  if (!made || !made->ok()) {
    errors << "yaofan-community: failed to construct the generated context"
           << (made ? ": " + made->error().message : std::string()) << '\n';
    return kExitFatal;
  }
  return std::move(builder).build_and_run(std::move(*made).value(), platform, errors);
}

}  // namespace yf
