#include "instance/instance_transport.hpp"

#include <cstdint>
#include <limits>

#include "support/wide_text.hpp"

namespace yf::windows_layer {
namespace {

// WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT: never activated, not
// on the taskbar, clicks pass through.
constexpr DWORD kReceiverExStyle = 0x080800A0;
constexpr LONG_PTR kReceiverStyle = WS_POPUP | WS_VISIBLE;

using FrameHandler = std::function<void(const HandoffFrame&)>;

}  // namespace

InstanceNames instance_names(std::string_view identifier) {
  const std::wstring id = widen(identifier);
  return {id + L"-sim", id + L"-sic", id + L"-siw"};
}

Win32InstanceTransport::Win32InstanceTransport(std::string_view identifier)
    : names_(instance_names(identifier)), module_(GetModuleHandleW(nullptr)) {}

Win32InstanceTransport::~Win32InstanceTransport() {
  release();
}

InstanceTransport::Claim Win32InstanceTransport::claim() {
  if (owns_mutex_) return Claim::first_instance;
  // The handle of an earlier attempt goes first: while it is open the mutex lives on, and this
  // launch would find it held by itself once the instance holding it had ended.
  mutex_.reset();
  mutex_.reset(CreateMutexW(nullptr, TRUE, names_.mutex.c_str()));
  if (mutex_ && GetLastError() == ERROR_ALREADY_EXISTS) return Claim::already_running;
  // A mutex that cannot be created at all leaves this launch the first instance.
  owns_mutex_ = static_cast<bool>(mutex_);
  return Claim::first_instance;
}

InstanceTransport::Delivery Win32InstanceTransport::send(const HandoffFrame& frame,
                                                         std::chrono::milliseconds limit) {
  HWND receiver = FindWindowW(names_.window_class.c_str(), names_.window_title.c_str());
  if (!receiver) return Delivery::no_receiver;
  DWORD process_id = 0;
  GetWindowThreadProcessId(receiver, &process_id);
  if (process_id != 0) AllowSetForegroundWindow(process_id);
  // Held so that a receiver that ends during the send can be told from one that failed.
  const UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, process_id));

  COPYDATASTRUCT data{};
  data.dwData = frame.format;
  data.cbData = static_cast<DWORD>(frame.payload.size());
  data.lpData = const_cast<std::uint8_t*>(frame.payload.data());
  const LRESULT sent =
      SendMessageTimeoutW(receiver, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL,
                          static_cast<UINT>(limit.count()), nullptr);
  if (sent) return Delivery::delivered;
  // A receiver that went away meanwhile (its window destroyed, its process ended) leaves the
  // place free: the launch then tries to take it, as when nobody received at all.
  if (!IsWindow(receiver) || !process || WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0)
    return Delivery::no_receiver;
  return Delivery::failed;
}

Result<void> Win32InstanceTransport::listen(FrameHandler on_frame) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = receive;
  window_class.hInstance = module_;
  window_class.lpszClassName = names_.window_class.c_str();
  if (!RegisterClassExW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    return Error{"cannot register the receiving window's class: " + system_message(GetLastError())};
  class_registered_ = true;

  on_frame_ = std::make_unique<FrameHandler>(std::move(on_frame));
  window_.reset(CreateWindowExW(kReceiverExStyle, names_.window_class.c_str(),
                                names_.window_title.c_str(), 0, 0, 0, 0, 0, nullptr, nullptr,
                                module_, on_frame_.get()));
  if (!window_)
    return Error{"cannot create the receiving window: " + system_message(GetLastError())};
  SetWindowLongPtrW(window_.get(), GWL_STYLE, kReceiverStyle);
  return success();
}

void Win32InstanceTransport::release() {
  if (mutex_ && owns_mutex_) ReleaseMutex(mutex_.get());
  owns_mutex_ = false;
  mutex_.reset();
  window_.reset();
  on_frame_.reset();
  if (class_registered_) UnregisterClassW(names_.window_class.c_str(), module_);
  class_registered_ = false;
}

LRESULT CALLBACK Win32InstanceTransport::receive(HWND window, UINT message, WPARAM wparam,
                                                 LPARAM lparam) {
  switch (message) {
    case WM_CREATE: {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
      return 0;
    }
    case WM_DESTROY:
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      return 0;
    case WM_COPYDATA: {
      const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
      auto* on_frame = reinterpret_cast<FrameHandler*>(GetWindowLongPtrW(window, GWLP_USERDATA));
      // A dwData beyond 32 bits is no format of ours (it must not alias one when cut short).
      if (data && on_frame && *on_frame &&
          data->dwData <= std::numeric_limits<std::uint32_t>::max()) {
        const auto* bytes = static_cast<const std::uint8_t*>(data->lpData);
        HandoffFrame frame{static_cast<std::uint32_t>(data->dwData), {}};
        if (bytes) frame.payload.assign(bytes, bytes + data->cbData);
        (*on_frame)(frame);  // the core decodes it; formats it does not know are ignored
      }
      return TRUE;
    }
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace yf::windows_layer
