// The Linux single-instance transport, exercised through real sockets and locks in a private
// temporary runtime folder, with a private GLib main context pumped by the test.
#include "instance/instance_transport.hpp"

#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <yf/handoff_codec.hpp>
#include <yf/handoff_frame.hpp>

namespace yf::linux_layer {
namespace {

using namespace std::chrono_literals;
using Claim = InstanceTransport::Claim;
using Delivery = InstanceTransport::Delivery;

// The lock and socket names are this identifier plus a suffix, and several tests spell them out in
// full, so a change here has to be repeated there.
constexpr std::string_view kId = "com.yaofan.community";
// Generous bounds that only stop a broken build from hanging; no test asserts on durations.
constexpr auto kPatience = 10s;
constexpr auto kSendLimit = std::chrono::milliseconds{10'000};

// Owns a fresh folder for one test. mkdtemp creates it with mode 0700, which matters because the
// transport refuses a runtime folder that is open to others.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "yf-it-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters in place, so the pattern has to be a
    // modifiable string and is copied to `path_` only afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    // The overload with an error code is used so that a failed removal does not throw out of a
    // destructor.
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A private main context as the thread default, where the transport attaches its sources.
class PrivateContext {
 public:
  PrivateContext() : context_(g_main_context_new()) {
    // From here on, sources attached to the thread's default context land in this one, and they
    // run only when the test pumps it.
    g_main_context_push_thread_default(context_);
  }
  ~PrivateContext() {
    // Popped before the reference is dropped. GLib expects the popped context to be the top one of
    // the same thread, so nested contexts must end in reverse order.
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }
  PrivateContext(const PrivateContext&) = delete;
  PrivateContext& operator=(const PrivateContext&) = delete;

  // Runs the loop until `done()` holds or the bound passes; returns `done()`.
  template <typename Done>
  bool pump_until(Done done) {
    const auto bound = std::chrono::steady_clock::now() + kPatience;
    while (!done() && std::chrono::steady_clock::now() < bound)
      if (!g_main_context_iteration(context_, FALSE)) std::this_thread::sleep_for(1ms);
    // The predicate is asked once more after it has ended the loop, so one with side effects must
    // keep answering true. The waitpid predicate further down remembers its result for this
    // reason.
    return done();
  }

  // One iteration that does not wait; true when it dispatched something.
  bool iterate_once() { return g_main_context_iteration(context_, FALSE); }

 private:
  GMainContext* context_;
};

// Sets or clears environment variables for one test and restores them afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // The old value is copied before the variable changes, because the pointer from getenv may not
    // survive setenv or unsetenv.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    // An unset variable and an empty one are different states: without an old value the variable
    // is removed again, not left as an empty string.
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive this object; the tests pass string
  // literals.
  const char* name_;
  std::optional<std::string> old_;
};

std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

HandoffFrame handoff(std::string_view cwd, std::vector<std::string> args) {
  return {kHandoffFormat, encode_handoff(cwd, args)};
}

bool exists(const std::string& path) {
  struct stat info {};
  // lstat looks at the entry itself, so a link whose target is missing still counts as existing.
  return ::lstat(path.c_str(), &info) == 0;
}

// Sends `frame` from another thread, as a second launch would, while the test pumps the loop.
std::future<Delivery> send_async(UnixInstanceTransport& sender, HandoffFrame frame,
                                 std::chrono::milliseconds limit = kSendLimit,
                                 std::atomic<bool>* returned = nullptr) {
  // The sender is captured by reference and must outlive the task, while the frame is moved into
  // it. The future of std::async waits for its task when destroyed, so a test that leaves early
  // still waits for send() to end.
  return std::async(std::launch::async, [&sender, frame = std::move(frame), limit, returned] {
    const auto result = sender.send(frame, limit);
    // Set only after send() has returned, which lets a receiver callback see whether the sender is
    // still waiting.
    if (returned) returned->store(true);
    return result;
  });
}

// Sockets bound to `path`: the listening one, and one more for each connection made to it, also
// while it waits in the backlog.
int sockets_at(const std::string& path) {
  std::ifstream table("/proc/net/unix");
  int count = 0;
  // Each line of the table ends with the path of a bound socket. The space in front of the path
  // keeps a longer path with the same ending from matching. A listener with one waiting connection
  // gives 2.
  for (std::string line; std::getline(table, line);)
    if (line.size() > path.size() && line.ends_with(" " + path)) ++count;
  return count;
}

bool ready(const std::future<Delivery>& future) {
  // A wait of zero only polls, so the test's thread is free to go on pumping the loop that the
  // sender depends on.
  return future.wait_for(0s) == std::future_status::ready;
}

// A raw client connection, for streams that the transport itself would never send.
class RawClient {
 public:
  explicit RawClient(const std::string& socket_path) {
    fd_.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and the last byte is never copied over, so the path stays
    // terminated.
    socket_path.copy(address.sun_path, sizeof(address.sun_path) - 1);
    connected_ = ::connect(fd_.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  }
  bool connected() const { return connected_; }
  bool write(std::span<const std::uint8_t> bytes) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would end the test process. A partial write counts as failure, so the bytes should fit the
    // socket buffer.
    return ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
  }
  // Closes only the sending half: the peer reads the end of the stream, while this side can still
  // see whether it answers or closes.
  void shut_write() { ::shutdown(fd_.get(), SHUT_WR); }
  // True once the other side closed the connection without answering.
  bool closed_by_peer() {
    pollfd entry{fd_.get(), POLLIN, 0};
    // Nothing to read and no hang-up yet means the connection is still open.
    if (::poll(&entry, 1, 0) <= 0) return false;
    std::uint8_t byte = 0;
    const ssize_t got = ::recv(fd_.get(), &byte, 1, MSG_DONTWAIT);
    // A received byte would be an answer, so it does not count as closing. A reset does count:
    // Linux reports it when the peer closes a Unix socket with unread data still in it.
    return got == 0 || (got < 0 && errno == ECONNRESET);
  }

 private:
  UniqueFd fd_;
  bool connected_ = false;
};

// A first instance that records what it receives, in order.
struct Receiver {
  // The idle limit can be shortened so that the timeout test does not have to wait for the default
  // one.
  explicit Receiver(const std::string& dir, std::chrono::milliseconds idle = kIdleConnectionLimit)
      : transport(kId, dir, idle) {
    // The claim comes first because it takes the lock and binds the socket that listen() then
    // serves. The token handler is set before listening, so it is in place for the first
    // connection.
    claimed = transport.claim();
    transport.set_activation_token_handler([this](std::optional<std::string> token) {
      // Tokens and frames go into one list, so a test can compare their order as well as their
      // content.
      events.push_back(token ? "token:" + *token : "token dropped");
    });
    listening = transport.listen([this](const HandoffFrame& frame) {
      events.push_back("frame");
      frames.push_back(frame);
    });
  }

  // The handlers above capture this object's address, so a Receiver has to stay where it was
  // constructed.
  UnixInstanceTransport transport;
  Claim claimed;
  Result<void> listening = success();
  std::vector<std::string> events;
  std::vector<HandoffFrame> frames;
};

// Every test starts from an environment without activation tokens.
class InstanceTransportTest : public ::testing::Test {
 protected:
  ScopedEnv no_xdg_token_{"XDG_ACTIVATION_TOKEN", std::nullopt};
  ScopedEnv no_startup_id_{"DESKTOP_STARTUP_ID", std::nullopt};
  // The locals of a test body are destroyed before the fixture's members, so its transports are
  // gone before the main context and then the folder disappear.
  TempDir dir_;
  PrivateContext loop_;
};

// Two transports in one process stand for two launches of the application that share a runtime
// folder.
TEST_F(InstanceTransportTest, OnlyOneClaimWinsUntilReleased) {
  UnixInstanceTransport first(kId, dir_.path());
  UnixInstanceTransport second(kId, dir_.path());
  EXPECT_EQ(first.claim(), Claim::first_instance);
  EXPECT_EQ(second.claim(), Claim::already_running);
  // The names are pinned literally because separate launches find each other only through
  // identical paths.
  EXPECT_EQ(first.lock_path(), dir_.path() + "/com.yaofan.community-sim");
  EXPECT_EQ(first.socket_path(), dir_.path() + "/com.yaofan.community-siw");
  EXPECT_TRUE(exists(first.socket_path())) << "the lock holder binds at once";

  first.release();
  EXPECT_TRUE(exists(first.lock_path())) << "the lock file stays on disk";
  // The lock file is still there, yet the second claim wins: holding the lock decides, not the
  // existence of the file.
  EXPECT_EQ(second.claim(), Claim::first_instance);
}

// Covers both ways to find nobody: no socket file at all, and a leftover file that refuses the
// connection.
TEST_F(InstanceTransportTest, SendWithoutListeningSocketFindsNoReceiver) {
  UnixInstanceTransport sender(kId, dir_.path());
  EXPECT_EQ(sender.send(handoff("/w", {"app"}), kSendLimit), Delivery::no_receiver);

  // A socket file that nobody listens on any more.
  {
    // Bound but never listening. Closing the descriptor at the end of the block does not remove
    // the file, which leaves what a dead instance would leave.
    UniqueFd dead{::socket(AF_UNIX, SOCK_STREAM, 0)};
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    sender.socket_path().copy(address.sun_path, sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(dead.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  }
  ASSERT_TRUE(exists(sender.socket_path()));
  EXPECT_EQ(sender.send(handoff("/w", {"app"}), kSendLimit), Delivery::no_receiver);
}

TEST_F(InstanceTransportTest, FramesArriveIntactAndAckFollowsTheCallback) {
  std::string big(600 * 1024, 'x');  // larger than a socket buffer: partial reads and writes
  // The cases cover bars in the folder name, empty arguments in the middle and at the end, an
  // empty folder with no arguments, a payload of more than 600 KiB and a format the receiver does
  // not know.
  const std::vector<HandoffFrame> cases = {
      handoff("/home/u/dir|with|bars", {"/usr/bin/app", "", "x", ""}),
      handoff("", {}),
      handoff("/w", {"/usr/bin/app", big}),
      {0x1234, bytes_of("unknown formats are passed on too")},
  };

  Receiver receiver(dir_.path());
  ASSERT_EQ(receiver.claimed, Claim::first_instance);
  ASSERT_TRUE(receiver.listening) << receiver.listening.error().message;
  UnixInstanceTransport sender(kId, dir_.path());
  ASSERT_EQ(sender.claim(), Claim::already_running);

  // A second listen() is refused and leaves the first one in place.
  EXPECT_FALSE(receiver.transport.listen([](const HandoffFrame&) {}));

  for (const auto& frame : cases) {
    SCOPED_TRACE(frame.payload.size());
    // Emptied each round, so that a size of 1 below means this send arrived exactly once.
    receiver.frames.clear();
    // The send must run on another thread: the receiver makes progress only while this thread
    // pumps, so a direct call would wait for itself until its limit.
    auto delivery = send_async(sender, frame);
    ASSERT_TRUE(loop_.pump_until([&] { return ready(delivery); }));
    EXPECT_EQ(delivery.get(), Delivery::delivered);
    ASSERT_EQ(receiver.frames.size(), 1u);
    EXPECT_EQ(receiver.frames[0].format, frame.format);
    EXPECT_EQ(receiver.frames[0].payload, frame.payload);
  }
}

TEST_F(InstanceTransportTest, SenderWaitsUntilTheCallbackHasRun) {
  UnixInstanceTransport transport(kId, dir_.path());
  ASSERT_EQ(transport.claim(), Claim::first_instance);
  std::atomic<bool> returned{false};
  // Optional, so that a callback that never ran can be told apart from one that found the sender
  // already gone.
  std::optional<bool> sender_still_waiting;
  ASSERT_TRUE(transport.listen([&](const HandoffFrame&) {
    // Give a sender that did not wait for the acknowledgement every chance to return first.
    std::this_thread::sleep_for(50ms);
    // If send() returned without waiting for the acknowledgement, `returned` would most likely be
    // set by now and this would become false.
    sender_still_waiting = !returned.load();
  }));

  UnixInstanceTransport sender(kId, dir_.path());
  auto delivery = send_async(sender, handoff("/w", {"app"}), kSendLimit, &returned);
  ASSERT_TRUE(loop_.pump_until([&] { return ready(delivery); }));
  EXPECT_EQ(delivery.get(), Delivery::delivered);
  ASSERT_TRUE(sender_still_waiting.has_value());
  EXPECT_TRUE(*sender_still_waiting);
}

TEST_F(InstanceTransportTest, ActivationTokenFromTheEnvironmentPrecedesTheHandoff) {
  struct Case {
    std::optional<std::string> xdg_token;
    std::optional<std::string> startup_id;
    std::vector<std::string> expected_events;
  };
  // With both variables set the XDG token wins. An empty XDG token counts as missing, so the third
  // row yields "startup-3". Without a token, neither token event may appear.
  const Case cases[] = {
      // The token belongs to its hand-off alone: dropped as soon as the hand-off was handled.
      {"xdg-1", "startup-1", {"token:xdg-1", "frame", "token dropped"}},
      {std::nullopt, "startup-2", {"token:startup-2", "frame", "token dropped"}},
      {"", "startup-3", {"token:startup-3", "frame", "token dropped"}},
      {std::nullopt, std::nullopt, {"frame"}},
  };
  Receiver receiver(dir_.path());
  ASSERT_TRUE(receiver.listening);
  UnixInstanceTransport sender(kId, dir_.path());

  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected_events.front());
    ScopedEnv xdg("XDG_ACTIVATION_TOKEN", c.xdg_token);
    ScopedEnv startup("DESKTOP_STARTUP_ID", c.startup_id);
    // Read from the environment and set anew for each case, so the token of the previous round is
    // replaced, also by none in the last row.
    sender.set_launch_activation_token(activation_token_from_environment());
    receiver.events.clear();
    auto delivery = send_async(sender, handoff("/w", {"app"}));
    ASSERT_TRUE(loop_.pump_until([&] { return ready(delivery); }));
    EXPECT_EQ(delivery.get(), Delivery::delivered);
    // Comparing the whole list pins the order: the token is known before the frame is handled and
    // withdrawn after it.
    EXPECT_EQ(receiver.events, c.expected_events);
  }
}

TEST_F(InstanceTransportTest, BadStreamsAreDroppedAndTheListenerKeepsWorking) {
  // Builds the eight bytes in front of a payload, both numbers with the low byte first: a size of
  // 100 becomes 64 00 00 00 in hexadecimal.
  auto header = [](std::uint32_t format, std::uint32_t size) {
    std::vector<std::uint8_t> bytes;
    for (const std::uint32_t value : {format, size})
      for (int shift = 0; shift < 32; shift += 8) bytes.push_back((value >> shift) & 0xff);
    return bytes;
  };
  // A complete and valid frame, but one that only announces a hand-off which then never comes.
  auto token_frame = encode_handoff_frame(kActivationTokenFormat, bytes_of("stale-token"));
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool client_closes;  // otherwise the receiver must close the connection by itself
  };
  // The first two streams can be rejected from the header alone, the oversize one being a single
  // byte over the limit. The other three merely look unfinished until the client ends its side.
  const Case cases[] = {
      {"garbage", std::vector<std::uint8_t>(16, 0xff), false},
      {"oversize header", header(kHandoffFormat, kMaxHandoffPayload + 1), false},
      {"half a header, then gone", {0x07, 0x06}, true},
      {"truncated payload, then gone", header(kHandoffFormat, 100), true},
      {"token without hand-off, then gone", token_frame, true},
  };

  Receiver receiver(dir_.path());
  ASSERT_TRUE(receiver.listening);
  UnixInstanceTransport sender(kId, dir_.path());

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    receiver.events.clear();
    receiver.frames.clear();
    RawClient client(receiver.transport.socket_path());
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(client.write(c.bytes));
    if (c.client_closes) {
      // Only the writing side ends, because the client must still be able to observe how the
      // receiver reacts.
      client.shut_write();
    }
    EXPECT_TRUE(loop_.pump_until([&] { return client.closed_by_peer(); }))
        << "the receiver keeps a bad connection open";
    // This also holds for the lone token: it must not be reported before a hand-off has arrived
    // with it.
    EXPECT_TRUE(receiver.events.empty());

    // The case name travels as an argument, so the payload check proves that this round's hand-off
    // arrived and not one from another round.
    const auto good = handoff("/after", {"app", c.name});
    auto delivery = send_async(sender, good);
    ASSERT_TRUE(loop_.pump_until([&] { return ready(delivery); }));
    EXPECT_EQ(delivery.get(), Delivery::delivered);
    // The token of the dropped connection must not ride along with a later hand-off.
    ASSERT_EQ(receiver.events, std::vector<std::string>{"frame"});
    EXPECT_EQ(receiver.frames[0].payload, good.payload);
  }
}

TEST_F(InstanceTransportTest, IncompleteConnectionIsClosedAfterTheIdleLimit) {
  Receiver receiver(dir_.path(), 100ms);
  ASSERT_TRUE(receiver.listening);
  RawClient client(receiver.transport.socket_path());
  ASSERT_TRUE(client.connected());
  // Three of the eight header bytes, with the connection left open: neither bad data nor an end of
  // stream occurs, so only the idle limit can close it.
  ASSERT_TRUE(client.write(std::vector<std::uint8_t>{0x07, 0x06, 0x00}));
  EXPECT_TRUE(loop_.pump_until([&] { return client.closed_by_peer(); }));
  EXPECT_TRUE(receiver.events.empty());
}

TEST_F(InstanceTransportTest, ReceiverThatNeverAnswersMakesTheSendFail) {
  // Holds the lock and the socket, but its event loop never runs.
  UnixInstanceTransport hung(kId, dir_.path());
  // claim() already binds the socket, so the sender can connect and then waits for an answer until
  // its limit.
  ASSERT_EQ(hung.claim(), Claim::first_instance);
  UnixInstanceTransport sender(kId, dir_.path());
  // The result is `failed` and not `no_receiver`, because somebody does hold the socket. The short
  // limit is the time this test has to sit out.
  EXPECT_EQ(sender.send(handoff("/w", {"app"}), 300ms), Delivery::failed);
}

TEST_F(InstanceTransportTest, KilledInstanceDoesNotBlockTheNextLaunch) {
  // The temporary transport only works out the path; it never claims, so it takes no lock.
  const std::string socket_path = UnixInstanceTransport(kId, dir_.path()).socket_path();
  // The child must leave through a signal or _exit. Returning from the test body would run the
  // fixture's cleanup and the remaining tests a second time.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    UnixInstanceTransport doomed(kId, dir_.path());
    // Exit code 1 marks a failed setup, so it cannot be mistaken for the intended death by signal.
    if (doomed.claim() != Claim::first_instance || !exists(socket_path)) ::_exit(1);
    ::kill(::getpid(), SIGKILL);  // no release, no destructors: the socket file stays
    ::_exit(2);
  }
  int status = 0;
  // Waiting for the child also ensures that the kernel has closed its descriptors, and with them
  // given up its lock, before the next claim.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;
  ASSERT_TRUE(exists(socket_path)) << "the killed instance should leave its socket file";

  Receiver receiver(dir_.path());
  // The lock died with its process, so the claim wins, and the leftover socket file must not stop
  // the new instance from binding at the same path.
  EXPECT_EQ(receiver.claimed, Claim::first_instance);
  ASSERT_TRUE(receiver.listening) << receiver.listening.error().message;
  UnixInstanceTransport sender(kId, dir_.path());
  auto delivery = send_async(sender, handoff("/w", {"app"}));
  ASSERT_TRUE(loop_.pump_until([&] { return ready(delivery); }));
  EXPECT_EQ(delivery.get(), Delivery::delivered);
  EXPECT_EQ(receiver.frames.size(), 1u);
}

// Release is checked twice: with the transport's own socket at the path, and with a foreign one
// that has taken its place.
TEST_F(InstanceTransportTest, ReleaseRemovesOnlyTheSocketItBound) {
  {
    Receiver receiver(dir_.path());
    ASSERT_TRUE(receiver.listening);
    receiver.transport.release();
    EXPECT_FALSE(exists(receiver.transport.socket_path()));
    EXPECT_TRUE(exists(receiver.transport.lock_path()));
    UnixInstanceTransport sender(kId, dir_.path());
    // With the socket removed, a later launch is told at once that nobody is there instead of
    // waiting for its limit.
    EXPECT_EQ(sender.send(handoff("/w", {}), kSendLimit), Delivery::no_receiver);
  }
  {
    UnixInstanceTransport transport(kId, dir_.path());
    ASSERT_EQ(transport.claim(), Claim::first_instance);
    // Someone else's socket now sits at the path.
    ASSERT_EQ(::unlink(transport.socket_path().c_str()), 0);
    // A different socket under the same name, so comparing paths alone would not reveal the
    // exchange.
    UniqueFd other{::socket(AF_UNIX, SOCK_STREAM, 0)};
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    transport.socket_path().copy(address.sun_path, sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(other.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    transport.release();
    // The foreign file must survive: removing it would cut off whoever bound it.
    EXPECT_TRUE(exists(transport.socket_path()));
  }
}

TEST_F(InstanceTransportTest, UnsafeRuntimeFolderMeansFirstInstanceThatCannotListen) {
  const std::string open_dir = dir_.path() + "/open";
  ASSERT_EQ(::mkdir(open_dir.c_str(), 0700), 0);
  // mkdir applies the process's umask, so the exact mode is set in a separate step.
  ASSERT_EQ(::chmod(open_dir.c_str(), 0755), 0);
  UnixInstanceTransport transport(kId, open_dir);
  // The application may still start, only without the single-instance service; the reason comes
  // out in the error from listen().
  EXPECT_EQ(transport.claim(), Claim::first_instance);
  const auto listening = transport.listen([](const HandoffFrame&) {});
  ASSERT_FALSE(listening);
  // The message has to name the offending mode, so that a user can see from it what to correct.
  EXPECT_NE(listening.error().message.find("0755"), std::string::npos) << listening.error().message;
  // No lock file either: nothing may be created in a folder that was refused.
  EXPECT_FALSE(exists(open_dir + "/com.yaofan.community-sim"));
  EXPECT_EQ(transport.send(handoff("/w", {}), kSendLimit), Delivery::no_receiver);
}

TEST_F(InstanceTransportTest, LaunchMeetingAnInstanceOnItsWayOutFindsNoReceiverThenTheLock) {
  // The instance has stopped its loop: the launch connects into the backlog and waits.
  auto exiting = std::make_unique<UnixInstanceTransport>(kId, dir_.path());
  ASSERT_EQ(exiting->claim(), Claim::first_instance);
  // The loop is never pumped in this test, so no connection is accepted and the launch stays
  // unanswered.
  ASSERT_TRUE(exiting->listen([](const HandoffFrame&) {}));
  UnixInstanceTransport launch(kId, dir_.path());
  ASSERT_EQ(launch.claim(), Claim::already_running);
  auto delivery = send_async(launch, handoff("/w", {"app"}));
  const auto bound = std::chrono::steady_clock::now() + kPatience;
  // Two sockets mean the listener and the launch's pending connection. Releasing any earlier could
  // remove the socket before the launch connects, which would test the simpler case of a missing
  // socket.
  while (sockets_at(exiting->socket_path()) < 2 && std::chrono::steady_clock::now() < bound)
    std::this_thread::sleep_for(1ms);
  ASSERT_EQ(sockets_at(exiting->socket_path()), 2) << "the launch never connected";

  exiting->release();
  // Waits without pumping, because release() alone has to end the sender's wait.
  ASSERT_EQ(delivery.wait_for(kPatience), std::future_status::ready);
  EXPECT_EQ(delivery.get(), Delivery::no_receiver) << "an unanswered hand-off is no delivery";
  // An answer of `no_receiver` tells the launch to try for the lock again, and by now that lock is
  // free.
  EXPECT_EQ(launch.claim(), Claim::first_instance);
}

TEST_F(InstanceTransportTest, AcceptingBacksOffWhileNoDescriptorIsFree) {
  Receiver receiver(dir_.path());
  ASSERT_TRUE(receiver.listening);
  // The peer's end exists before the table fills up; its connection waits in the backlog.
  RawClient client(receiver.transport.socket_path());
  ASSERT_TRUE(client.connected());
  const auto good = handoff("/w", {"app"});
  // The frame is small enough for the socket buffer, so the write succeeds although nobody has
  // accepted the connection yet.
  ASSERT_TRUE(client.write(encode_handoff_frame(good.format, good.payload)));

  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  std::vector<UniqueFd> filler;
  {
    rlimit low = saved;
    // Only the soft limit is lowered, which a process may raise again up to the hard one without
    // privileges. The low value also keeps the filling below short.
    low.rlim_cur = 256;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    for (;;) {
      UniqueFd fd{::open("/dev/null", O_RDONLY | O_CLOEXEC)};
      // The first open that fails shows that the table is full, so from here accepting the waiting
      // client has no descriptor to use.
      if (!fd) break;
      filler.push_back(std::move(fd));
    }
    // Non-blocking iterations: a loop that keeps waking up for the socket dispatches every time.
    int dispatched = 0;
    for (int i = 0; i < 200; ++i) dispatched += loop_.iterate_once() ? 1 : 0;
    // A few dispatches are allowed for the failed accept and the start of the pause. A loop woken
    // by the still readable socket each time would come close to 200.
    EXPECT_LE(dispatched, 5) << "the loop spins on the listening socket";
    filler.clear();
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  }
  // Once descriptors are free again, the waiting hand-off is served.
  EXPECT_TRUE(loop_.pump_until([&] { return !receiver.frames.empty(); }));
  ASSERT_EQ(receiver.frames.size(), 1u);
}

TEST_F(InstanceTransportTest, PeerOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  Receiver receiver(dir_.path());
  ASSERT_TRUE(receiver.listening);
  // Let the other user reach the socket at all; only the credential check stands in the way.
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0711), 0);
  // Connecting to a Unix socket needs write permission on its file, and reaching the file needs
  // search permission on the folder, hence both changes.
  ASSERT_EQ(::chmod(receiver.transport.socket_path().c_str(), 0666), 0);
  // Frame and path are prepared before the fork, so that the child has little left to do besides
  // system calls.
  const auto frame = encode_handoff_frame(kHandoffFormat, encode_handoff("/w", {}));
  const std::string socket_path = receiver.transport.socket_path();

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group changes first, because a process that has given up root may no longer change it.
    // Exit codes 10 and 11 tell a failed setup from a refused or served connection.
    if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(10);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    socket_path.copy(address.sun_path, sizeof(address.sun_path) - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) ::_exit(11);
    (void)::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
    std::uint8_t byte = 0;
    // Blocks until the receiver answers or closes, so the child ends only after a decision. The
    // end of the stream or an error both count as refused.
    const ssize_t got = ::recv(fd, &byte, 1, 0);
    ::_exit(got == 1 ? 1 : 0);  // an acknowledgement means the stranger was served
  }
  int status = 0;
  bool reaped = false;
  // WNOHANG keeps the loop running, which the receiver needs in order to turn the peer away.
  // `reaped` is remembered because a second waitpid for the same child would fail, and pump_until
  // asks once more at the end.
  const bool ended = loop_.pump_until(
      [&] { return reaped || (reaped = ::waitpid(child, &status, WNOHANG) == child); });
  // A child still waiting after the bound is killed and reaped, so it does not outlive the test.
  if (!ended) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  ::chmod(dir_.path().c_str(), 0700);
  ASSERT_TRUE(ended);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(receiver.frames.empty());
}

TEST(PrivateRuntimeDir, AcceptsOnlyAnOwnDirectoryOfMode0700) {
  TempDir parent;
  // A folder that would pass by itself, so the link case can fail only because of the link.
  const std::string real = parent.path() + "/real";
  ASSERT_EQ(::mkdir(real.c_str(), 0700), 0);

  struct Case {
    const char* name;
    // Puts the starting state at the given path before ensure_private_dir() looks at it; doing
    // nothing leaves the path missing.
    std::function<void(const std::string&)> prepare;
    bool accepted;
  };
  const Case cases[] = {
      {"missing: created", [](const std::string&) {}, true},
      {"existing 0700", [](const std::string& p) { ::mkdir(p.c_str(), 0700); }, true},
      {"mode 0755",
       [](const std::string& p) {
         ::mkdir(p.c_str(), 0700);
         ::chmod(p.c_str(), 0755);
       },
       false},
      {"mode 0701",
       [](const std::string& p) {
         ::mkdir(p.c_str(), 0700);
         ::chmod(p.c_str(), 0701);
       },
       false},
      {"symbolic link to a good folder",
       [&](const std::string& p) { (void)::symlink(real.c_str(), p.c_str()); }, false},
      {"regular file",
       [](const std::string& p) { UniqueFd{::open(p.c_str(), O_CREAT | O_WRONLY, 0700)}; }, false},
      {"owned by someone else",
       [](const std::string& p) {
         ::mkdir(p.c_str(), 0700);
         (void)::chown(p.c_str(), ::geteuid() + 1, ::getegid());
       },
       ::geteuid() != 0},  // only root can give a folder away; otherwise it stays ours
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own path, such as "/case0" and "/case1", so that what one leaves behind
    // cannot influence the next.
    const std::string path = parent.path() + "/case" + std::to_string(index++);
    c.prepare(path);
    const auto result = ensure_private_dir(path);
    EXPECT_EQ(result.ok(), c.accepted) << (result ? "" : result.error().message);
    if (c.accepted) {
      struct stat info {};
      ASSERT_EQ(::lstat(path.c_str(), &info), 0);
      EXPECT_TRUE(S_ISDIR(info.st_mode));
      // The mask keeps the permission bits together with the set-id and sticky bits, so the mode
      // must be exactly 0700 with none of those set.
      EXPECT_EQ(info.st_mode & 07777, 0700u);
    }
  }
}

TEST(RuntimeDir, FollowsTheVariableAloneAndHoldsEitherFolderToThePrivateRules) {
  TempDir xdg_parent;
  TempDir fallback_parent;
  const std::string fallback =
      fallback_parent.path() + "/yaofan-community-" + std::to_string(::geteuid());
  const std::string xdg = xdg_parent.path() + "/run";
  // Deliberately not created here: its row expects the call to make it.
  const std::string not_yet = xdg_parent.path() + "/not-yet";
  const std::string open = xdg_parent.path() + "/open";
  const std::string link = xdg_parent.path() + "/link";
  const std::string a_file = xdg_parent.path() + "/file";
  ASSERT_EQ(::mkdir(xdg.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(open.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
  ASSERT_EQ(::symlink(xdg.c_str(), link.c_str()), 0);
  // The unnamed descriptor is closed at the end of this statement; only the file stays behind.
  UniqueFd{::open(a_file.c_str(), O_CREAT | O_WRONLY, 0600)};

  struct Case {
    std::optional<std::string> xdg;
    std::optional<std::string> expected;  // nothing: refused
  };
  // An unset, empty or relative value leads to the fallback. An absolute path that fails the rules
  // is refused and does not fall back, as otherwise launches could settle on different folders.
  // Only the last part of a path is created, so a missing parent is refused too.
  const Case cases[] = {
      {xdg, xdg},
      // Missing at the first launch: made now, so that later launches find the same folder.
      {not_yet, not_yet},
      {open, std::nullopt},
      {link, std::nullopt},
      {a_file, std::nullopt},
      {xdg_parent.path() + "/no/such/parent", std::nullopt},
      {std::nullopt, fallback},
      {"", fallback},
      {"relative/dir", fallback},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xdg.value_or("(unset)"));
    const auto located = locate_runtime_dir(
        c.xdg ? std::optional<std::string_view>{*c.xdg} : std::nullopt, fallback_parent.path());
    if (!c.expected) {
      EXPECT_FALSE(located) << located.value();
      continue;
    }
    // The first fallback row finds no folder and has it made; the two rows after it must accept
    // the one that now exists.
    ASSERT_TRUE(located) << located.error().message;
    EXPECT_EQ(located.value(), *c.expected);
    struct stat info {};
    ASSERT_EQ(::lstat(c.expected->c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
  }

  // A fallback folder that others can read is refused rather than used.
  ASSERT_EQ(::chmod(fallback.c_str(), 0755), 0);
  EXPECT_FALSE(locate_runtime_dir(std::nullopt, fallback_parent.path()));
}

TEST(RuntimeDir, FallbackFolderTakenByAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a folder of another user";
  TempDir fallback_parent;
  // The name carries this process's own user id, since that is the folder the call will look for.
  const std::string planted =
      fallback_parent.path() + "/yaofan-community-" + std::to_string(::geteuid());
  ASSERT_EQ(::mkdir(planted.c_str(), 0700), 0);
  // The mode stays at a correct 0700, so ownership is the only thing left to object to.
  ASSERT_EQ(::chown(planted.c_str(), 65534, 65534), 0);
  const auto located = locate_runtime_dir(std::nullopt, fallback_parent.path());
  ASSERT_FALSE(located);
  EXPECT_NE(located.error().message.find("belongs to user 65534"), std::string::npos)
      << located.error().message;
}

TEST(PrivateFile, IsWrittenWithMode0600AndNeverThroughALink) {
  TempDir dir;
  const std::string victim = dir.path() + "/victim";
  const std::string path = dir.path() + "/icon.png";
  // Created empty, so a single byte written through the link would show in its size.
  UniqueFd{::open(victim.c_str(), O_CREAT | O_WRONLY, 0644)};
  const std::vector<std::uint8_t> bytes{1, 2, 3};

  ASSERT_EQ(::symlink(victim.c_str(), path.c_str()), 0);
  EXPECT_FALSE(write_private_file(path, bytes));
  struct stat info {};
  // The refusal alone is not enough: the target is checked too, because a call could fail after it
  // had already written.
  ASSERT_EQ(::stat(victim.c_str(), &info), 0);
  EXPECT_EQ(info.st_size, 0) << "written through the link";

  // The link is removed so that the same path can show the ordinary case: a new file with mode
  // 0600 and all three bytes.
  ASSERT_EQ(::unlink(path.c_str()), 0);
  ASSERT_TRUE(write_private_file(path, bytes));
  ASSERT_EQ(::lstat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(info.st_size, 3);
}

// In contrast to ensure_private_dir(), which refuses a folder of mode 0755, make_private_dir()
// accepts it and tightens the mode. It also creates missing parents.
TEST(PrivateDir, IsCreatedOrNarrowedTo0700) {
  TempDir dir;
  const std::string fresh = dir.path() + "/a/b/profile";
  const std::string existing = dir.path() + "/existing";
  ASSERT_EQ(::mkdir(existing.c_str(), 0755), 0);
  // Repeated as chmod because the umask may have narrowed the mode given to mkdir, and the test
  // needs a folder that is really too open.
  ASSERT_EQ(::chmod(existing.c_str(), 0755), 0);
  for (const auto& path : {fresh, existing, dir.path() + "/a"}) {
    SCOPED_TRACE(path);
    // "/a" is only inspected: it was created as a parent of the first path, so it has to come
    // after that one in the list, and it must be private as well.
    if (path != dir.path() + "/a") {
      ASSERT_TRUE(make_private_dir(path));
    }
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
  }
}

}  // namespace
}  // namespace yf::linux_layer
