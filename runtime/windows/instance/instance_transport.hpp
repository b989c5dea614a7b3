// One instance per user desktop on Windows: a named mutex that every launch tries to create, and
// a hidden receiving window to which later launches send their hand-off as WM_COPYDATA.
//
// Names (identifier followed by a suffix, no namespace prefix): mutex "<id>-sim", receiving
// window class "<id>-sic", title "<id>-siw". The copy-data's dwData is the payload format
// (1543, or the legacy 1542), its bytes the payload.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <yf/instance_transport.hpp>

#include "support/unique_handle.hpp"

namespace yf::windows_layer {

struct InstanceNames {
  std::wstring mutex;
  std::wstring window_class;
  std::wstring window_title;
};
InstanceNames instance_names(std::string_view identifier);

class Win32InstanceTransport final : public InstanceTransport {
 public:
  explicit Win32InstanceTransport(std::string_view identifier);
  ~Win32InstanceTransport() override;
  Win32InstanceTransport(const Win32InstanceTransport&) = delete;
  Win32InstanceTransport& operator=(const Win32InstanceTransport&) = delete;

  // Creates the mutex, owned. When it existed already the handle is kept, unowned, until the next
  // attempt or until this object goes (an independent instance keeps the mutex alive while it
  // runs); each attempt closes the handle of the one before.
  Claim claim() override;
  // Finds the receiving window, lets its process take the foreground and sends the hand-off,
  // waiting at most `limit` for the running instance to handle it. A receiver that is gone when
  // the send fails counts as no receiver.
  Delivery send(const HandoffFrame& frame, std::chrono::milliseconds limit) override;
  // Creates the receiving window on the calling (event-loop) thread.
  Result<void> listen(std::function<void(const HandoffFrame&)> on_frame) override;
  // Releases and closes the mutex, then destroys the receiving window.
  void release() override;

 private:
  static LRESULT CALLBACK receive(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  InstanceNames names_;
  HINSTANCE module_ = nullptr;
  UniqueHandle mutex_;
  bool owns_mutex_ = false;
  bool class_registered_ = false;
  // The receiving window's per-window data; the window only borrows it.
  std::unique_ptr<std::function<void(const HandoffFrame&)>> on_frame_;
  UniqueWindow window_;
};

}  // namespace yf::windows_layer
