// Winsock's headers come before the system's others, which would declare its older version.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "engine/site_reach.hpp"

#include <thread>
#include <utility>

#include <yf/url.hpp>

#include "support/message_window.hpp"

namespace yf::windows_layer {
namespace {

constexpr wchar_t kClassName[] = L"yf-site-reach";

// A message of its own: an answer that comes after its window has gone, and so reaches a window
// that got the same handle later, means nothing to that window.
UINT answer_message() {
  static const UINT message = RegisterWindowMessageW(L"yf-site-reach-answer");
  return message;
}

// Winsock for the calling thread while it lives.
class WinsockScope {
 public:
  WinsockScope() {
    WSADATA data{};
    started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }
  ~WinsockScope() {
    if (started_) WSACleanup();
  }
  WinsockScope(const WinsockScope&) = delete;
  WinsockScope& operator=(const WinsockScope&) = delete;
  bool started() const { return started_; }

 private:
  bool started_ = false;
};

class Socket {
 public:
  explicit Socket(SOCKET socket) : socket_(socket) {}
  ~Socket() {
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  SOCKET get() const { return socket_; }

 private:
  SOCKET socket_;
};

class AddressList {
 public:
  AddressList() = default;
  ~AddressList() {
    if (list_) freeaddrinfo(list_);
  }
  AddressList(const AddressList&) = delete;
  AddressList& operator=(const AddressList&) = delete;
  addrinfo** put() { return &list_; }
  const addrinfo* get() const { return list_; }

 private:
  addrinfo* list_ = nullptr;
};

// Whether a TCP connection to `address` is made before `deadline`.
bool connects(const addrinfo& address, std::chrono::steady_clock::time_point deadline) {
  Socket socket(::socket(address.ai_family, address.ai_socktype, address.ai_protocol));
  if (socket.get() == INVALID_SOCKET) return false;
  u_long non_blocking = 1;
  if (ioctlsocket(socket.get(), FIONBIO, &non_blocking) != 0) return false;
  if (connect(socket.get(), address.ai_addr, static_cast<int>(address.ai_addrlen)) == 0)
    return true;
  if (WSAGetLastError() != WSAEWOULDBLOCK) return false;
  const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
      deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return false;
  timeval timeout{static_cast<long>(left.count() / 1000000),
                  static_cast<long>(left.count() % 1000000)};
  fd_set writable, failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(socket.get(), &writable);
  FD_SET(socket.get(), &failed);
  if (select(0, nullptr, &writable, &failed, &timeout) <= 0) return false;
  int error = 0;
  int size = sizeof(error);
  if (getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0)
    return false;
  return error == 0 && FD_ISSET(socket.get(), &writable);
}

// Whether the site answers a connection, at any of its addresses, within the time limit.
bool reachable(const OriginEndpoint& endpoint) {
  const auto deadline = std::chrono::steady_clock::now() + SiteReach::kTimeLimit;
  WinsockScope winsock;
  if (!winsock.started()) return false;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  AddressList addresses;
  if (getaddrinfo(endpoint.host.c_str(), endpoint.port.c_str(), &hints, addresses.put()) != 0)
    return false;
  for (const addrinfo* address = addresses.get(); address; address = address->ai_next)
    if (connects(*address, deadline)) return true;
  return false;
}

}  // namespace

SiteReach::SiteReach(std::string_view origin, std::function<void(bool)> done)
    : done_(std::move(done)) {
  window_ = make_message_window(kClassName, procedure, this);
  if (!window_) return;
  const auto endpoint = origin_endpoint(origin);
  HWND answer_to = window_.get();
  if (!endpoint) {
    PostMessageW(answer_to, answer_message(), FALSE, 0);
    return;
  }
  // The thread keeps nothing of this object: its answer goes to the window, if it is still
  // there, and the process ends it otherwise.
  try {
    std::thread([answer_to, endpoint = *endpoint] {
      const bool reached = reachable(endpoint);
      PostMessageW(answer_to, answer_message(), reached ? TRUE : FALSE, 0);
    }).detach();
  } catch (const std::system_error&) {
    PostMessageW(answer_to, answer_message(), FALSE, 0);
  }
}

LRESULT CALLBACK SiteReach::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* self = reinterpret_cast<SiteReach*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self && message == answer_message()) {
    if (auto done = std::exchange(self->done_, nullptr)) done(wparam != FALSE);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace yf::windows_layer
