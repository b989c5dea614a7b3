// The single-instance facility's decisions: first instance, hand-off, independent instance.
#include <gtest/gtest.h>

#include <sstream>

#include <yf/handoff_codec.hpp>
#include <yf/single_instance.hpp>

#include "fake_platform.hpp"

namespace yf {
namespace {

using testing::FakePlatform;
using testing::FakeTransport;

constexpr AppConfig kConfig{.identifier = "com.example.test"};

// Gives init the App it requires. The creating methods return errors, so a facility that began to
// use them would not get a working object by accident.
class StubApp final : public App {
 public:
  const AppConfig& config() const override { return kConfig; }
  Window* get_window(std::string_view) override { return nullptr; }
  Result<MenuItem> create_menu_item(std::string, std::string, bool,
                                    std::optional<std::string>) override {
    return Error{"unused"};
  }
  Result<Menu> create_menu(std::vector<MenuItem>) override { return Error{"unused"}; }
  Result<void> build_tray_icon(TrayIconDefinition) override { return Error{"unused"}; }
  void request_exit(int) override {}
};

// Keeps the number of hand-offs but only the content of the latest, so a test that checks several
// contents needs separate deliveries or fixtures.
struct Received {
  int calls = 0;
  Handoff last;
};

struct Fixture {
  FakePlatform platform;
  StubApp app;
  Received received;
  std::ostringstream diagnostics;
  SingleInstanceFacility facility{
      [this](App&, std::span<const std::string> args, std::string_view cwd) {
        ++received.calls;
        received.last = Handoff{std::string(cwd), {args.begin(), args.end()}};
      },
      diagnostics, std::chrono::milliseconds{0}, std::chrono::milliseconds{0}};

  // Empty output gives no lines at all, so the size can be compared with 0.
  std::vector<std::string> diagnostic_lines() const {
    std::vector<std::string> lines;
    std::istringstream in(diagnostics.str());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

TEST(SingleInstance, FirstInstanceReceivesHandoffsAndReleasesOnExit) {
  Fixture f;
  auto started = f.facility.init(f.app, f.platform);
  ASSERT_TRUE(started.ok());
  EXPECT_EQ(started.value(), FacilityStart::proceed);
  EXPECT_EQ(f.facility.role(), SingleInstanceFacility::Role::first_instance);
  EXPECT_EQ(f.platform.journal.front(), "transport com.example.test");
  // The tests play the other process by calling this receiver directly, so it has to be set.
  ASSERT_TRUE(f.platform.transport->receiver);

  const std::vector<std::string> args{"/usr/bin/client", "", "x|y", ""};
  f.platform.transport->receiver({kHandoffFormat, encode_handoff("/work|dir", args)});
  // The older format separates its parts with a bar: "/w|a" is folder "/w" and the one argument
  // "a".
  f.platform.transport->receiver({kLegacyHandoffFormat, {'/', 'w', '|', 'a'}});
  // An unknown format number is dropped without a call: three deliveries, two calls, and the last
  // content is still that of the second.
  f.platform.transport->receiver({4242, {'i', 'g', 'n', 'o', 'r', 'e', 'd'}});
  EXPECT_EQ(f.received.calls, 2);
  EXPECT_EQ(f.received.last, (Handoff{"/w", {"a"}}));

  // Only the first instance holds the lock, and leaving must give it back.
  f.facility.on_exit();
  EXPECT_EQ(f.platform.journal.back(), "release");
}

TEST(SingleInstance, FirstHandoffCarriesTheLaunchExactly) {
  Fixture f;
  ASSERT_TRUE(f.facility.init(f.app, f.platform).ok());
  // Empty arguments and bars inside texts are what a format separated by bars would lose or split;
  // the last argument is empty too.
  const std::vector<std::string> args{"/usr/bin/client", "", "x|y", ""};
  f.platform.transport->receiver({kHandoffFormat, encode_handoff("/work|dir", args)});
  EXPECT_EQ(f.received.last, (Handoff{"/work|dir", args}));
}

// One answer from the running instance, with the start result, the role and the number of
// diagnostic lines it must lead to.
struct SecondLaunchCase {
  InstanceTransport::Delivery delivery;
  FacilityStart expected;
  SingleInstanceFacility::Role role;
  std::size_t diagnostic_lines;
};

TEST(SingleInstance, SecondLaunchSendsItsLaunchThenEndsUnlessNobodyListens) {
  const SecondLaunchCase cases[] = {
      {InstanceTransport::Delivery::delivered, FacilityStart::exit_process,
       SingleInstanceFacility::Role::undecided, 0},
      // Not delivered: the launch still ends with 0, and says so on one line.
      {InstanceTransport::Delivery::failed, FacilityStart::exit_process,
       SingleInstanceFacility::Role::undecided, 1},
      {InstanceTransport::Delivery::no_receiver, FacilityStart::proceed,
       SingleInstanceFacility::Role::independent_instance, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.delivery));
    Fixture f;
    // Has to be set before init, which is where the facility obtains its transport from the
    // platform.
    f.platform.configure_transport = [&](FakeTransport& t) {
      t.claim_result = InstanceTransport::Claim::already_running;
      t.delivery = c.delivery;
    };
    auto started = f.facility.init(f.app, f.platform);
    ASSERT_TRUE(started.ok());
    EXPECT_EQ(started.value(), c.expected);
    EXPECT_EQ(f.facility.role(), c.role);

    FakeTransport& t = *f.platform.transport;
    // Guards the index below and shows that the launch is sent once, even when the delivery fails.
    ASSERT_EQ(t.sent.size(), 1u);
    EXPECT_EQ(t.sent[0].format, kHandoffFormat);
    // Decoding the payload and comparing it with the launch keeps this test independent of the
    // byte layout.
    EXPECT_EQ(decode_handoff(t.sent[0].format, t.sent[0].payload),
              (Handoff{f.platform.launch.working_directory, f.platform.launch.arguments}));
    // A running instance that hangs may hold up the new launch for ten seconds at most.
    EXPECT_EQ(t.send_limit, std::chrono::milliseconds(10'000));
    // Neither a handing-off nor an independent launch receives hand-offs or owns the lock.
    EXPECT_FALSE(t.receiver);
    EXPECT_EQ(f.received.calls, 0);
    EXPECT_EQ(f.diagnostic_lines().size(), c.diagnostic_lines) << f.diagnostics.str();
    // The exit hook runs in these roles too and must not release a lock that another process
    // holds.
    f.facility.on_exit();
    EXPECT_NE(f.platform.journal.back(), "release");
  }
}

TEST(SingleInstance, WhereTheLockMeansAnInstanceAnUnreachableOneEndsTheLaunch) {
  // Its instance holds the lock, but does not take the hand-off (its socket's backlog is full of
  // idle connections): the launch keeps trying, then ends without a second instance on the
  // same profile.
  Fixture f;
  f.platform.configure_transport = [&](FakeTransport& t) {
    t.lock_means_instance = true;
    t.claim_result = InstanceTransport::Claim::already_running;
    t.delivery = InstanceTransport::Delivery::no_receiver;
  };
  auto started = f.facility.init(f.app, f.platform);
  ASSERT_TRUE(started.ok());
  EXPECT_EQ(started.value(), FacilityStart::exit_process);
  EXPECT_EQ(f.facility.role(), SingleInstanceFacility::Role::undecided);
  FakeTransport& t = *f.platform.transport;
  EXPECT_FALSE(t.receiver);
  const auto lines = f.diagnostic_lines();
  ASSERT_EQ(lines.size(), 1u) << f.diagnostics.str();
  EXPECT_NE(lines[0].find("without opening its profile"), std::string::npos) << lines[0];
  f.facility.on_exit();
  EXPECT_TRUE(f.platform.journal.empty() || f.platform.journal.back() != "release");
}

TEST(SingleInstance, WhereTheLockMeansAnInstanceTheLaunchTriesUntilItsLimit) {
  // The instance answers on the third try: the launch hands off instead of giving up early.
  Fixture f;
  f.platform.configure_transport = [&](FakeTransport& t) {
    t.lock_means_instance = true;
    t.claim_result = InstanceTransport::Claim::already_running;
    t.delivery_script = {InstanceTransport::Delivery::no_receiver,
                         InstanceTransport::Delivery::no_receiver,
                         InstanceTransport::Delivery::delivered};
  };
  SingleInstanceFacility patient{[](App&, std::span<const std::string>, std::string_view) {},
                                 f.diagnostics, std::chrono::milliseconds{0},
                                 std::chrono::milliseconds{10'000}};
  auto started = patient.init(f.app, f.platform);
  ASSERT_TRUE(started.ok());
  EXPECT_EQ(started.value(), FacilityStart::exit_process);
  EXPECT_EQ(f.platform.transport->sent.size(), 3u);
  EXPECT_TRUE(f.diagnostic_lines().empty()) << f.diagnostics.str();
}

TEST(SingleInstance, LaunchMeetingAnInstanceOnItsWayOutBecomesTheFirstInstance) {
  // The instance closed the connection unanswered, then let go of the lock.
  Fixture f;
  // Two rounds are scripted in which the lock is taken but nobody answers; the claim after them
  // succeeds. The facility therefore has to claim again after each unanswered send.
  f.platform.configure_transport = [](FakeTransport& t) {
    t.claim_script = {InstanceTransport::Claim::already_running,
                      InstanceTransport::Claim::already_running};
    t.delivery_script = {InstanceTransport::Delivery::no_receiver,
                         InstanceTransport::Delivery::no_receiver};
    t.claim_result = InstanceTransport::Claim::first_instance;
  };
  // The fixture's own facility has no time to try again, so this test builds one with ten seconds.
  SingleInstanceFacility facility(
      [&](App&, std::span<const std::string>, std::string_view) { ++f.received.calls; },
      f.diagnostics, std::chrono::seconds{10});
  auto started = facility.init(f.app, f.platform);
  ASSERT_TRUE(started.ok());
  EXPECT_EQ(started.value(), FacilityStart::proceed);
  EXPECT_EQ(facility.role(), SingleInstanceFacility::Role::first_instance);
  ASSERT_TRUE(f.platform.transport->receiver) << "the new first instance receives hand-offs";
  const std::vector<std::string> args{"app"};
  // Having sent its own launch in vain must not keep the new first instance from taking the
  // launches of others.
  f.platform.transport->receiver({kHandoffFormat, encode_handoff("/w", args)});
  EXPECT_EQ(f.received.calls, 1);
  EXPECT_TRUE(f.diagnostics.str().empty());
}

TEST(SingleInstance, ArgumentsOverTheFrameLimitStillBringTheWindowForward) {
  Fixture f;
  // The middle argument alone is as long as a whole payload may be, so together with the folder
  // and the other arguments it cannot fit.
  f.platform.launch.arguments = {"/opt/app/client", std::string(kMaxHandoffPayload, 'a'), "b"};
  f.platform.configure_transport = [](FakeTransport& t) {
    t.claim_result = InstanceTransport::Claim::already_running;
  };
  auto started = f.facility.init(f.app, f.platform);
  ASSERT_TRUE(started.ok());
  EXPECT_EQ(started.value(), FacilityStart::exit_process);
  const FakeTransport& t = *f.platform.transport;
  ASSERT_EQ(t.sent.size(), 1u);
  EXPECT_LE(t.sent[0].payload.size(), kMaxHandoffPayload);
  // The shortened launch keeps the folder and the program name and drops every further argument,
  // even "b", which would have fitted.
  EXPECT_EQ(decode_handoff(t.sent[0].format, t.sent[0].payload),
            (Handoff{"/home/user", {"/opt/app/client"}}));
  const auto lines = f.diagnostic_lines();
  ASSERT_EQ(lines.size(), 1u) << f.diagnostics.str();
  // The user is told once that the arguments were lost, as the launch itself still ends normally.
  EXPECT_NE(lines[0].find("too long"), std::string::npos) << lines[0];
}

TEST(SingleInstance, WithoutAUsableLockTheLaunchRunsIndependentlyAndSaysWhy) {
  Fixture f;
  f.platform.configure_transport = [](FakeTransport& t) {
    // A lock that cannot be used is no reason to refuse the start: init succeeds and the cause
    // goes to the diagnostics.
    t.listen_error = "runtime folder /tmp/x belongs to user 1234, not to this user";
  };
  auto started = f.facility.init(f.app, f.platform);
  ASSERT_TRUE(started.ok()) << started.error().message;
  EXPECT_EQ(started.value(), FacilityStart::proceed);
  EXPECT_EQ(f.facility.role(), SingleInstanceFacility::Role::independent_instance);
  const auto lines = f.diagnostic_lines();
  ASSERT_EQ(lines.size(), 1u) << f.diagnostics.str();
  EXPECT_NE(lines[0].find("belongs to user 1234"), std::string::npos) << lines[0];
}

}  // namespace
}  // namespace yf
