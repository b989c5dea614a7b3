// The startup sequence: order of facilities, context thread, window before setup step, exit
// statuses and the fatal messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include <yf/engine_location.hpp>
#include <yf/shell.hpp>

#include "fake_platform.hpp"

namespace yf {
namespace {

using testing::FakePlatform;

// The second window has create_at_start off, so no expected journal below may contain an entry for
// it.
constexpr std::array kTestWindows{
    WindowDefinition{.label = "main", .start_page = "index.html", .title = "t"},
    WindowDefinition{.label = "later", .create_at_start = false, .start_page = "x.html"},
};
// The context handed to the shell holds pointers to this configuration and to the store below, so
// both live at namespace scope and outlast each run.
constexpr AppConfig kTestConfig{.identifier = "com.example.test", .windows = kTestWindows};
const PageStore kEmptyStore{{}};

// Records its initialisation and exit in the platform's journal.
class RecordingFacility final : public Facility {
 public:
  // Keeps a view of the id and a reference to the journal, so both must outlive the facility. The
  // tests pass string literals and the platform's own journal.
  RecordingFacility(std::string_view id, std::vector<std::string>& journal,
                    FacilityStart start = FacilityStart::proceed)
      : id_(id), journal_(journal), start_(start) {}
  std::string_view id() const override { return id_; }
  Result<FacilityStart> init(App&, Platform&) override {
    journal_.push_back("init " + std::string(id_));
    // The id "broken" selects the failure. The journal entry is written before it, so a failed
    // start still leaves its trace.
    if (id_ == "broken") return Error{"cannot start"};
    return start_;
  }
  void on_exit() override { journal_.push_back("exit-hook " + std::string(id_)); }

 private:
  std::string_view id_;
  std::vector<std::string>& journal_;
  FacilityStart start_;
};

// One launch with a fake platform. A test adds facilities, swaps parts such as context or
// while_running where it needs to, then calls run() and reads the journal and the errors.
struct Startup {
  // Declared before builder: members are destroyed in reverse order, and the facilities held by
  // the builder refer to this journal.
  FakePlatform platform;
  std::ostringstream errors;
  ShellBuilder builder;

  // Unless a test says otherwise, the user closes the window once the application runs.
  Startup() {
    // The callback captures this, so a Startup must stay where it was constructed and not be
    // copied or moved.
    platform.while_running = [this] { platform.window("main").close(); };
  }

  ContextFactory context = [] {
    return Result<AppContext>(AppContext{&kTestConfig, &kEmptyStore});
  };

  Startup& with(std::string_view id, FacilityStart start = FacilityStart::proceed) {
    builder.facility(std::make_unique<RecordingFacility>(id, platform.journal, start));
    return *this;
  }
  // Moves the builder away, so one Startup is good for a single run.
  int run() { return run_application(std::move(builder), context, platform, errors); }
};

TEST(Startup, BuildsInOrderAndEndsWithTheRequestedCode) {
  Startup s;
  s.with("a").with("b");
  s.builder.setup([&](App& app) -> Result<void> {
    s.platform.journal.push_back("setup");
    // The main window must already exist when the setup step runs; the journal confirms it with
    // "window main" before "setup".
    EXPECT_NE(app.get_window("main"), nullptr);
    // The scheme handler lives as long as the shell runs.
    EXPECT_EQ(s.platform.last_setup->local_scheme->origin(), "test://localhost");
    // Ends the run before while_running gets to close the window. The window is therefore still
    // there after the loop, and "destroy main" follows "cleanup".
    app.request_exit(7);
    return success();
  });

  EXPECT_EQ(s.run(), 7);
  EXPECT_EQ(s.errors.str(), "");
  // The context thread comes before the loop, and its stack of 8388608 bytes is the 8MiB (8 * 1024
  // * 1024) named in the fatal message for that thread. Facilities start and leave in the order
  // they were added.
  const std::vector<std::string> expected{"thread generated-context 8388608",
                                          "loop",
                                          "init a",
                                          "init b",
                                          "run",
                                          "window main",
                                          "setup",
                                          "stop",
                                          "exit-hook a",
                                          "exit-hook b",
                                          "cleanup",
                                          "destroy main"};
  EXPECT_EQ(s.platform.journal, expected);
  ASSERT_TRUE(s.platform.last_setup);
  // The platform's data folder joined with the identifier from kTestConfig.
  EXPECT_EQ(s.platform.last_setup->profile_dir, "/home/user/.local/share/com.example.test");
}

TEST(Startup, UnknownDataFolderLeavesTheProfileToTheEngine) {
  Startup s;
  // With no data folder to join the identifier to, the profile must be left unset rather than
  // become a path made of the identifier alone.
  s.platform.data_dir.clear();
  EXPECT_EQ(s.run(), 0);
  ASSERT_TRUE(s.platform.last_setup);
  EXPECT_EQ(s.platform.last_setup->profile_dir, std::nullopt);
}

TEST(Startup, FacilityThatHandedOffEndsTheLaunchBeforeAnythingElse) {
  Startup s;
  s.with("single-instance", FacilityStart::exit_process).with("dialog");
  EXPECT_EQ(s.run(), 0);
  // The second facility is never initialised, yet its exit hook runs. An exit hook therefore can't
  // rely on init having been called.
  const std::vector<std::string> expected{"thread generated-context 8388608",
                                          "loop",
                                          "init single-instance",
                                          "exit-hook single-instance",
                                          "exit-hook dialog",
                                          "cleanup"};
  EXPECT_EQ(s.platform.journal, expected);
  EXPECT_EQ(s.errors.str(), "");
}

// Every way the application ends comes back out of run_application with its status, after the
// facilities' exit hooks and the clean-up. Each case runs in a child process that reports with
// a status of its own, so that a path ending the process by itself (skipping the hooks and every
// destructor) fails the case even when it exits with the expected code.
struct EndCase {
  const char* name;
  // Runs in the child process, after facility "a" was added and before the launch.
  std::function<void(Startup&)> arrange;
  int status;
  std::vector<std::string> journal;
  // Found by GoogleTest through the argument's type, so that a case prints as its name instead of
  // as raw bytes.
  friend void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }
};

class StartupEnd : public ::testing::TestWithParam<EndCase> {};

// Differs from the statuses the cases expect (0, 5 and 3) and from the 1 that reports a mismatch,
// so an exit that bypasses the check can't pass for success.
constexpr int kCameBack = 42;

TEST_P(StartupEnd, ComesBackThroughTheExitHooks) {
  // The child runs the test binary afresh instead of going on from a bare fork, which is the
  // reliable way when threads may be involved.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The status and journal go to stderr because GoogleTest shows that output when the exit code is
  // wrong; the empty pattern accepts any text. _Exit ends the child with the chosen code, without
  // running destructors.
  EXPECT_EXIT(
      {
        Startup s;
        s.with("a");
        GetParam().arrange(s);
        const int status = s.run();
        const bool expected =
            status == GetParam().status && s.platform.journal == GetParam().journal;
        std::fprintf(stderr, "status %d, journal:", status);
        for (const auto& entry : s.platform.journal) std::fprintf(stderr, " [%s]", entry.c_str());
        std::_Exit(expected ? kCameBack : 1);
      },
      ::testing::ExitedWithCode(kCameBack), "");
}

// The journals tell the cases apart. A window closed by the user leaves no "destroy main", since
// the clean-up finds none. An exit asked for before the loop lets the facility start but skips
// "run" and "window main", and its status 5 still comes back.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartupEnd,
    ::testing::Values(EndCase{"LastWindowClosed",
                              [](Startup& s) {
                                s.platform.while_running = [&s] {
                                  s.platform.window("main").close();
                                };
                              },
                              0,
                              {"thread generated-context 8388608", "loop", "init a", "run",
                               "window main", "stop", "exit-hook a", "cleanup"}},
                      EndCase{"ExitAskedForBeforeTheLoop",
                              [](Startup& s) { s.platform.request_exit(5); },
                              5,
                              {"thread generated-context 8388608", "loop", "init a", "exit-hook a",
                               "cleanup"}},
                      // The request of the window's late report comes after the loop has ended.
                      EndCase{"WindowReportingItsEndDuringTheCleanUp",
                              [](Startup& s) {
                                // Replaces the default that closes the window, so the window is
                                // still open when the loop stops.
                                s.platform.while_running = [&s] {
                                  // Makes the window report its end while it is destroyed in the
                                  // clean-up. The status must remain the 3 asked for earlier, not
                                  // the 0 that closing the last window gives.
                                  s.platform.window("main").reports_destroy = true;
                                  s.platform.request_exit(3);
                                };
                              },
                              3,
                              {"thread generated-context 8388608", "loop", "init a", "run",
                               "window main", "stop", "exit-hook a", "cleanup", "destroy main"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct FatalCase {
  const char* name;
  std::function<void(Startup&)> arrange;
  // Without the program's prefix and the line end, which the test adds before comparing the whole
  // error output.
  std::string message;
  // Compared with the number of "destroy main" entries: true stands for exactly one, false for
  // none.
  bool window_created;
  friend void PrintTo(const FatalCase& c, std::ostream* os) { *os << c.name; }
};

class StartupFailure : public ::testing::TestWithParam<FatalCase> {};

TEST_P(StartupFailure, WritesOneLineAndEndsWith101) {
  Startup s;
  s.with("a");
  GetParam().arrange(s);
  EXPECT_EQ(s.run(), kExitFatal);
  EXPECT_EQ(s.errors.str(), "yaofan-community: " + GetParam().message + "\n");
  // A window that was made is destroyed by the clean-up.
  EXPECT_EQ(std::ranges::count(s.platform.journal, "destroy main"), GetParam().window_created);
}

// The wording depends on how far the launch got. Loop and facility errors read "failed to run the
// application", while errors from the window's creation onwards read "Failed to setup app". Among
// these cases the setup step alone fails with a window already made.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartupFailure,
    ::testing::Values(
        FatalCase{"ContextThread", [](Startup& s) { s.platform.thread_error = "out of memory"; },
                  "unable to create thread with 8MiB stack: out of memory", false},
        FatalCase{
            "ContextAborted",
            [](Startup& s) { s.context = [] { return Result<AppContext>(Error{"bad icon"}); }; },
            "failed to construct the generated context: bad icon", false},
        FatalCase{"EventLoop", [](Startup& s) { s.platform.fail_loop = true; },
                  "failed to run the application: no display", false},
        FatalCase{"FacilityInit", [](Startup& s) { s.with("broken"); },
                  "failed to run the application: cannot start", false},
        FatalCase{"WindowCreation", [](Startup& s) { s.platform.fail_window = true; },
                  "Failed to setup app: window refused", false},
        FatalCase{"SetupStep",
                  [](Startup& s) {
                    // The text gets two prefixes on its way out: first the one for the setup hook,
                    // then the one for the setup of the application.
                    s.builder.setup([](App&) -> Result<void> { return Error{"tray refused"}; });
                  },
                  "Failed to setup app: error encountered during setup hook: tray refused", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Startup, ContextFailureShowsNoWindowAndStartsNoLoop) {
  Startup s;
  s.context = [] { return Result<AppContext>(Error{"aborted"}); };
  EXPECT_EQ(s.run(), kExitFatal);
  // The thread's entry is the only one: with no context there is no loop, no facility start and no
  // clean-up to record.
  EXPECT_EQ(s.platform.journal, std::vector<std::string>{"thread generated-context 8388608"});
}

struct EngineCase {
  EngineInstallMode mode;
  // Empty when the path of the running program is unknown.
  std::optional<std::string_view> executable;
  std::optional<std::string> expected;
};

TEST(EngineLocation, OnlyAFixedRuntimeNextToTheExecutableSetsTheFolder) {
  // The folder of the executable is kept with its own kind of separator: C:\app\client.exe gives
  // C:\app\engine, /opt/app/client gives /opt/app/engine. A bare client.exe names no folder, so
  // there is no override.
  const EngineCase cases[] = {
      {EngineInstallMode::fixed_runtime, "C:\\app\\client.exe", "C:\\app\\engine"},
      {EngineInstallMode::fixed_runtime, "/opt/app/client", "/opt/app/engine"},
      {EngineInstallMode::fixed_runtime, "client.exe", std::nullopt},
      {EngineInstallMode::fixed_runtime, std::nullopt, std::nullopt},
      {EngineInstallMode::download_bootstrapper, "C:\\app\\client.exe", std::nullopt},
      {EngineInstallMode::offline_installer, "C:\\app\\client.exe", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.executable.value_or("<unknown>"));
    // The runtime path is set in all cases, even for the modes that must ignore it, so the mode
    // itself has to make the difference.
    const EngineInstall install{.mode = c.mode, .fixed_runtime_path = "engine"};
    EXPECT_EQ(engine_folder_override(install, c.executable), c.expected);
  }
}

TEST(EngineLocation, BootstrapperModeLeavesTheEnvironmentAlone) {
  Startup s;
  EXPECT_EQ(s.run(), 0);
  // rfind with position 0 can match at the start alone, which makes this a test for the prefix
  // "setenv". The configuration names no install mode, so the default one is in force.
  for (const auto& entry : s.platform.journal) EXPECT_NE(entry.rfind("setenv", 0), 0u) << entry;
}

}  // namespace
}  // namespace yf
