#include "instance/instance_transport.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include <yf/handoff_frame.hpp>

namespace yf::linux_layer {
namespace {

// Same-user peers could open any number of connections; beyond this many unfinished ones, new
// ones are closed at once.
constexpr std::size_t kMaxPendingConnections = 32;
// Bytes read per call and calls per wake-up: bounded so that one busy peer cannot starve the loop.
constexpr std::size_t kReadChunk = 4096;
constexpr int kReadsPerWakeup = 64;

std::string errno_text(int error) {
  return std::strerror(error);
}

// --- GLib owners ---

struct SourceRelease {
  void operator()(GSource* source) const {
    // Destroying the source that is being dispatched is allowed: the loop holds its own
    // reference until the dispatch returns.
    g_source_destroy(source);
    g_source_unref(source);
  }
};
using UniqueSource = std::unique_ptr<GSource, SourceRelease>;

struct ContextRelease {
  void operator()(GMainContext* context) const { g_main_context_unref(context); }
};
using UniqueContext = std::unique_ptr<GMainContext, ContextRelease>;

UniqueSource attach(GMainContext* context, GSource* source, GSourceFunc callback, void* data) {
  g_source_set_callback(source, callback, data, nullptr);
  g_source_attach(source, context);
  return UniqueSource{source};
}

// --- sockets ---

Result<sockaddr_un> socket_address(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path))
    return Error{"socket path is too long for a Unix socket: " + path};
  std::copy(path.begin(), path.end(), address.sun_path);
  return address;
}

std::optional<uid_t> peer_uid(int fd) {
  ucred credentials{};
  socklen_t size = sizeof(credentials);
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return std::nullopt;
  return credentials.uid;
}

bool peer_is_same_user(int fd) {
  const auto uid = peer_uid(fd);
  return uid && *uid == ::geteuid();
}

using Clock = std::chrono::steady_clock;

// Milliseconds left until `deadline`, rounded up, for poll().
int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 1 << 30));
}

// Waits for `events` on `fd` until `deadline`; false on timeout or error.
bool wait_for(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const int timeout = remaining_ms(deadline);
    if (timeout == 0) return false;
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, timeout);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

enum class Connected { yes, no_receiver, failed };

Connected connect_until(int fd, const sockaddr_un& address, Clock::time_point deadline) {
  for (;;) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
      return Connected::yes;
    switch (errno) {
      case EINTR:
        continue;
      case ENOENT:
      case ECONNREFUSED:
        // No socket file, or one that nobody listens on any more: nobody to hand off to.
        return Connected::no_receiver;
      case EAGAIN: {
        // The receiver's backlog is full; Unix sockets then refuse instead of queueing.
        const int timeout = remaining_ms(deadline);
        if (timeout == 0) return Connected::failed;
        ::poll(nullptr, 0, std::min(timeout, 10));
        continue;
      }
      case EINPROGRESS: {
        if (!wait_for(fd, POLLOUT, deadline)) return Connected::failed;
        int error = 0;
        socklen_t size = sizeof(error);
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return Connected::failed;
        if (error == 0) return Connected::yes;
        return error == ECONNREFUSED ? Connected::no_receiver : Connected::failed;
      }
      default:
        return Connected::failed;
    }
  }
}

bool write_all(int fd, std::span<const std::uint8_t> bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    const ssize_t written = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (written > 0) {
      bytes = bytes.subspan(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!wait_for(fd, POLLOUT, deadline)) return false;
    } else {
      return false;
    }
  }
  return true;
}

enum class Answer { ack, closed, failed };

Answer read_ack(int fd, Clock::time_point deadline) {
  for (;;) {
    std::uint8_t byte = 0;
    const ssize_t got = ::recv(fd, &byte, 1, 0);
    if (got == 1) return byte == kHandoffAck ? Answer::ack : Answer::failed;
    // Closed unanswered: the instance let go of its socket, so it is on its way out.
    if (got == 0 || (got < 0 && errno == ECONNRESET)) return Answer::closed;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return Answer::failed;
    if (!wait_for(fd, POLLIN, deadline)) return Answer::failed;
  }
}

std::optional<std::string> non_empty_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string{value};
}

}  // namespace

// --- activation token ---

std::optional<std::string> activation_token_from_environment() {
  if (auto token = non_empty_env("XDG_ACTIVATION_TOKEN")) return token;
  return non_empty_env("DESKTOP_STARTUP_ID");
}

// --- receiving side ---

struct UnixInstanceTransport::Receiver {
  struct Connection {
    Receiver* receiver = nullptr;
    UniqueFd fd;
    HandoffFrameReader reader;
    std::optional<std::string> token;
    // Declared after `fd`, so they are destroyed before the descriptor they watch is closed.
    UniqueSource io_source;
    UniqueSource idle_source;
  };

  Receiver(int listen_fd, std::chrono::milliseconds idle_limit,
           std::function<void(const HandoffFrame&)> frame_handler,
           ActivationTokenHandler token_handler)
      : context(g_main_context_ref_thread_default()),
        listen_fd(listen_fd),
        idle_limit(idle_limit),
        on_frame(std::move(frame_handler)),
        on_token(std::move(token_handler)) {
    watch_listen_socket();
  }

  ~Receiver() {
    // Connections first: their sources belong to `context`.
    connections.clear();
    accept_source.reset();
    backoff_source.reset();
  }

  void watch_listen_socket() {
    accept_source = attach(context.get(), g_unix_fd_source_new(listen_fd, G_IO_IN),
                           G_SOURCE_FUNC(+[](gint, GIOCondition, gpointer self) -> gboolean {
                             return static_cast<Receiver*>(self)->accept_pending();
                           }),
                           this);
  }

  // The waiting connection stays readable while no descriptor is free, so watching the socket
  // would wake the loop at once, again and again: stop watching it for a while instead.
  gboolean back_off() {
    accept_source.reset();
    backoff_source = attach(
        context.get(), g_timeout_source_new(static_cast<guint>(backoff.count())),
        +[](gpointer self) -> gboolean {
          auto* receiver = static_cast<Receiver*>(self);
          receiver->backoff_source.reset();
          receiver->watch_listen_socket();
          return G_SOURCE_REMOVE;
        },
        this);
    backoff = std::min(backoff * 2, kAcceptBackoffMax);
    return G_SOURCE_REMOVE;
  }

  gboolean accept_pending() {
    for (;;) {
      UniqueFd fd{::accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)};
      if (!fd) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return G_SOURCE_CONTINUE;
        // Descriptor or memory shortages pass; anything else means the socket is unusable.
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
          return back_off();
        return G_SOURCE_REMOVE;
      }
      backoff = kAcceptBackoffStart;
      // Another user could only reach the socket through a careless runtime folder; whatever it
      // sends is not ours to act on.
      if (!peer_is_same_user(fd.get())) continue;
      if (connections.size() >= kMaxPendingConnections) continue;
      add_connection(std::move(fd));
    }
  }

  void add_connection(UniqueFd fd) {
    auto connection = std::make_unique<Connection>();
    Connection* raw = connection.get();
    raw->receiver = this;
    raw->fd = std::move(fd);
    raw->io_source = attach(context.get(), g_unix_fd_source_new(raw->fd.get(), G_IO_IN),
                            G_SOURCE_FUNC(+[](gint, GIOCondition, gpointer data) -> gboolean {
                              auto* self = static_cast<Connection*>(data);
                              return self->receiver->read_from(*self);
                            }),
                            raw);
    raw->idle_source = attach(
        context.get(), g_timeout_source_new(static_cast<guint>(idle_limit.count())),
        +[](gpointer data) -> gboolean {
          auto* self = static_cast<Connection*>(data);
          self->receiver->take(*self);  // dropped: the returned owner closes it
          return G_SOURCE_REMOVE;
        },
        raw);
    connections.push_back(std::move(connection));
  }

  // Removes `connection` from the open ones and hands over its ownership.
  std::unique_ptr<Connection> take(Connection& connection) {
    const auto found = std::find_if(connections.begin(), connections.end(),
                                    [&](const auto& owned) { return owned.get() == &connection; });
    if (found == connections.end()) return nullptr;
    auto owned = std::move(*found);
    connections.erase(found);
    return owned;
  }

  gboolean read_from(Connection& connection) {
    std::array<std::uint8_t, kReadChunk> chunk{};
    for (int reads = 0; reads < kReadsPerWakeup; ++reads) {
      const ssize_t got = ::recv(connection.fd.get(), chunk.data(), chunk.size(), 0);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return G_SOURCE_CONTINUE;
      // End of stream before a hand-off, a read error or a malformed stream: drop, no effect.
      if (got <= 0 ||
          !connection.reader.feed(std::span{chunk.data(), static_cast<std::size_t>(got)})) {
        take(connection);
        return G_SOURCE_REMOVE;
      }
      while (auto frame = connection.reader.take()) {
        if (frame->format == kActivationTokenFormat) {
          connection.token.emplace(frame->payload.begin(), frame->payload.end());
          continue;
        }
        deliver(take(connection), on_frame, on_token, *frame);
        // `this` may be gone now (the handler may have released the transport).
        return G_SOURCE_REMOVE;
      }
    }
    return G_SOURCE_CONTINUE;
  }

  // Passes a hand-off on, then acknowledges it and closes the connection. Works on copies of the
  // handlers and on the connection it owns, so the handlers may release the transport.
  static void deliver(std::unique_ptr<Connection> connection,
                      std::function<void(const HandoffFrame&)> frame_handler,
                      ActivationTokenHandler token_handler, const HandoffFrame& frame) {
    if (!connection) return;
    connection->io_source.reset();
    connection->idle_source.reset();
    connection->receiver = nullptr;
    // A token with a NUL byte cannot be passed to the display server; an empty one means nothing.
    const bool with_token = token_handler && connection->token && !connection->token->empty() &&
                            connection->token->find('\0') == std::string::npos;
    if (with_token) token_handler(std::move(connection->token));
    if (frame_handler) frame_handler(frame);
    if (with_token) token_handler(std::nullopt);
    // The sender may have given up already; that is no concern of ours.
    (void)::send(connection->fd.get(), &kHandoffAck, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
  }

  UniqueContext context;
  int listen_fd;
  std::chrono::milliseconds idle_limit;
  std::function<void(const HandoffFrame&)> on_frame;
  ActivationTokenHandler on_token;
  std::vector<std::unique_ptr<Connection>> connections;
  UniqueSource accept_source;
  UniqueSource backoff_source;
  std::chrono::milliseconds backoff = kAcceptBackoffStart;
};

// --- transport ---

UnixInstanceTransport::UnixInstanceTransport(std::string_view identifier,
                                             std::string runtime_dir_override,
                                             std::chrono::milliseconds idle_limit)
    : idle_limit_(idle_limit) {
  if (identifier.empty() || identifier.find('/') != std::string_view::npos ||
      identifier.find('\0') != std::string_view::npos) {
    setup_error_ = Error{"unusable application identifier for the instance lock"};
    return;
  }
  Result<std::string> dir = std::string{};
  if (runtime_dir_override.empty()) {
    dir = runtime_dir_from_environment();
  } else if (auto checked = ensure_private_dir(runtime_dir_override); checked) {
    dir = std::move(runtime_dir_override);
  } else {
    dir = checked.error();
  }
  if (!dir) {
    setup_error_ = dir.error();
    return;
  }
  lock_path_ = *dir + "/" + std::string{identifier} + "-sim";
  socket_path_ = *dir + "/" + std::string{identifier} + "-siw";
  if (auto address = socket_address(socket_path_); !address) setup_error_ = address.error();
}

UnixInstanceTransport::~UnixInstanceTransport() {
  release();
}

InstanceTransport::Claim UnixInstanceTransport::claim() {
  if (lock_fd_ || setup_error_) return Claim::first_instance;

  UniqueFd lock{::open(lock_path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)};
  if (!lock) {
    // Like a failed mutex creation on the original platform: run as first instance.
    setup_error_ = Error{"cannot open instance lock " + lock_path_ + ": " + errno_text(errno)};
    return Claim::first_instance;
  }
  if (struct stat info{};
      ::fstat(lock.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
    setup_error_ = Error{"instance lock " + lock_path_ + " is not a file of this user"};
    return Claim::first_instance;
  }
  while (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return Claim::already_running;
    setup_error_ = Error{"cannot lock " + lock_path_ + ": " + errno_text(errno)};
    return Claim::first_instance;
  }
  lock_fd_ = std::move(lock);

  // Only the lock holder gets here, so whatever sits at the socket path was left by an instance
  // that died.
  auto bind_socket = [this]() -> Result<void> {
    const auto address = socket_address(socket_path_);
    if (!address) return address.error();
    UniqueFd fd{::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)};
    if (!fd) return Error{"cannot create socket: " + errno_text(errno)};
    if (::unlink(socket_path_.c_str()) != 0 && errno != ENOENT)
      return Error{"cannot remove stale socket " + socket_path_ + ": " + errno_text(errno)};
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address.value()),
               sizeof(sockaddr_un)) != 0)
      return Error{"cannot bind " + socket_path_ + ": " + errno_text(errno)};
    struct stat info {};
    if (::lstat(socket_path_.c_str(), &info) != 0)
      return Error{"cannot inspect " + socket_path_ + ": " + errno_text(errno)};
    socket_dev_ = info.st_dev;
    socket_ino_ = info.st_ino;
    // The peer check is the real guard; this keeps the socket closed to others as well.
    (void)::chmod(socket_path_.c_str(), 0600);
    if (::listen(fd.get(), 16) != 0)
      return Error{"cannot listen on " + socket_path_ + ": " + errno_text(errno)};
    socket_fd_ = std::move(fd);
    return success();
  };
  if (auto bound = bind_socket(); !bound) {
    // A lock without a socket would only make later launches wait for nothing.
    setup_error_ = bound.error();
    ::flock(lock_fd_.get(), LOCK_UN);
    lock_fd_.reset();
  }
  return Claim::first_instance;
}

InstanceTransport::Delivery UnixInstanceTransport::send(const HandoffFrame& frame,
                                                        std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  if (setup_error_) return Delivery::no_receiver;
  const auto address = socket_address(socket_path_);
  if (!address) return Delivery::no_receiver;

  UniqueFd fd{::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)};
  if (!fd) return Delivery::failed;
  switch (connect_until(fd.get(), address.value(), deadline)) {
    case Connected::yes:
      break;
    case Connected::no_receiver:
      return Delivery::no_receiver;
    case Connected::failed:
      return Delivery::failed;
  }
  // An instance of another user is not ours to hand off to; run on our own instead.
  if (!peer_is_same_user(fd.get())) return Delivery::no_receiver;

  std::vector<std::uint8_t> bytes;
  if (const auto& token = launch_token_) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(token->data());
    bytes = encode_handoff_frame(kActivationTokenFormat, std::span{data, token->size()});
  }
  const auto handoff = encode_handoff_frame(frame.format, frame.payload);
  bytes.insert(bytes.end(), handoff.begin(), handoff.end());

  if (!write_all(fd.get(), bytes, deadline)) {
    // A reset while writing is the same closing instance as a reset while waiting.
    return errno == EPIPE || errno == ECONNRESET ? Delivery::no_receiver : Delivery::failed;
  }
  switch (read_ack(fd.get(), deadline)) {
    case Answer::ack:
      return Delivery::delivered;
    case Answer::closed:
      return Delivery::no_receiver;
    case Answer::failed:
      break;
  }
  return Delivery::failed;
}

Result<void> UnixInstanceTransport::listen(std::function<void(const HandoffFrame&)> on_frame) {
  if (receiver_) return Error{"already receiving hand-offs"};
  if (!lock_fd_ || !socket_fd_) {
    if (setup_error_) return Error{"cannot receive hand-offs: " + setup_error_->message};
    return Error{"cannot receive hand-offs: this process does not hold the instance lock"};
  }
  receiver_ =
      std::make_unique<Receiver>(socket_fd_.get(), idle_limit_, std::move(on_frame), on_token_);
  return success();
}

void UnixInstanceTransport::set_activation_token_handler(ActivationTokenHandler handler) {
  on_token_ = std::move(handler);
  if (receiver_) receiver_->on_token = on_token_;
}

void UnixInstanceTransport::release() {
  receiver_.reset();
  if (socket_fd_) {
    // Closing first resets the connections still waiting in the backlog: their launches see an
    // instance on its way out and wait for the lock. The socket file goes only while it is still
    // the one we bound, and before the lock, so that a newer instance's socket is never taken.
    socket_fd_.reset();
    struct stat info {};
    if (::lstat(socket_path_.c_str(), &info) == 0 && info.st_dev == socket_dev_ &&
        info.st_ino == socket_ino_)
      ::unlink(socket_path_.c_str());
  }
  if (lock_fd_) {
    // The lock file stays: unlinking a file that others may be about to flock() races.
    ::flock(lock_fd_.get(), LOCK_UN);
    lock_fd_.reset();
  }
}

std::unique_ptr<UnixInstanceTransport> make_instance_transport(std::string_view identifier,
                                                               std::string runtime_dir_override) {
  return std::make_unique<UnixInstanceTransport>(identifier, std::move(runtime_dir_override));
}

}  // namespace yf::linux_layer
