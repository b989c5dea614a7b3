/*
 * Turns the process's raw mouse and keyboard input into one callback per press that lands on a
 * watched page. Input arrives either as WM_INPUT at a message-only window or, on request, straight
 * from the thread's input buffer; both ways meet in `take`, which filters out what is no press and
 * then asks for each watcher whether its page was the target. The watcher list is the shared
 * state: a `Watch` handle adds no ownership, only an id to remove, so the `UserPresses` object
 * must outlive its handles.
 */
#include "page/presses.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "support/message_window.hpp"

namespace yf::windows_layer {
namespace {

constexpr wchar_t kSinkClass[] = L"yf-user-presses";

constexpr USHORT kGenericDesktop = 0x01;
constexpr USHORT kMouse = 0x02;
constexpr USHORT kKeyboard = 0x06;

// Only the down flags are listed: releases, wheel turns and plain moves give no match, so one
// click counts once.
constexpr USHORT kButtonsDown = RI_MOUSE_LEFT_BUTTON_DOWN | RI_MOUSE_RIGHT_BUTTON_DOWN |
                                RI_MOUSE_MIDDLE_BUTTON_DOWN | RI_MOUSE_BUTTON_4_DOWN |
                                RI_MOUSE_BUTTON_5_DOWN;

// Esc closes things and a modifier alone does nothing: neither asks for an action.
constexpr std::array<USHORT, 14> kKeysAskingForNothing = {
    VK_ESCAPE, VK_SHIFT, VK_LSHIFT, VK_RSHIFT, VK_CONTROL, VK_LCONTROL, VK_RCONTROL,
    VK_MENU,   VK_LMENU, VK_RMENU,  VK_LWIN,   VK_RWIN,    VK_CAPITAL,  VK_NUMLOCK,
};

// A key's release carries RI_KEY_BREAK and is refused, so pressing and letting go of a key is one
// press, not two.
bool is_press(const RAWINPUT& input) {
  if (input.header.dwType == RIM_TYPEMOUSE) return (input.data.mouse.usButtonFlags & kButtonsDown);
  if (input.header.dwType != RIM_TYPEKEYBOARD) return false;
  const RAWKEYBOARD& key = input.data.keyboard;
  // 0xFF: no key of its own (a part of a longer scan-code sequence).
  if ((key.Flags & RI_KEY_BREAK) || key.VKey == 0xFF) return false;
  for (USHORT nothing : kKeysAskingForNothing)
    if (key.VKey == nothing) return false;
  return true;
}

// When the window is already gone the call leaves `process` at 0, which is not our id, so the
// answer is false.
bool of_this_process(HWND window) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  return process == GetCurrentProcessId();
}

// The engine's windows for the page of `host`: under it, or popups of the engine that it owns.
bool on_page(HWND window, HWND host) {
  // Child windows are accepted before the process is looked at, so they count whichever process
  // made them.
  if (!window) return false;
  if (IsChild(host, window)) return true;
  // The host itself is not its page: a click on its title bar stops here, as does one on a dialog
  // of this process.
  if (window == host || of_this_process(window)) return false;
  // The whole owner chain is walked, so a submenu owned by a menu that `host` owns still counts.
  for (HWND owner = GetWindow(window, GW_OWNER); owner; owner = GetWindow(owner, GW_OWNER))
    if (owner == host) return true;
  return false;
}

// `where` matters for the mouse alone. The host being in front is enough for a key, while a click
// needs a window of the page under the pointer.
bool goes_to_page(const RAWINPUT& input, POINT where, HWND host) {
  // A click goes where the pointer is, whichever window is in front; keys go to the foreground.
  if (input.header.dwType == RIM_TYPEMOUSE) return on_page(WindowFromPoint(where), host);
  const HWND front = GetForegroundWindow();
  return front == host || on_page(front, host);
}

// The buffer's entries are each aligned to eight bytes (the system's NEXTRAWINPUTBLOCK).
const RAWINPUT* next_block(const RAWINPUT* input) {
  // Rounds the end of this entry up to a multiple of eight: an entry at 0x1000 of 44 bytes ends at
  // 0x102C, and the next begins at 0x1030.
  const auto end = reinterpret_cast<std::uintptr_t>(input) + input->header.dwSize;
  return reinterpret_cast<const RAWINPUT*>((end + 7) & ~std::uintptr_t{7});
}

// The halves are signed: on a monitor left of the primary one, 0xFFF6 must read as -10, not 65526.
POINT message_position() {
  const DWORD position = GetMessagePos();
  return POINT{static_cast<short>(LOWORD(position)), static_cast<short>(HIWORD(position))};
}

}  // namespace

// The window comes first because both registrations name it as their target. The object is on the
// heap, so the address given to the window stays valid when the pointer is returned.
Result<std::unique_ptr<UserPresses>> UserPresses::start() {
  auto presses = std::make_unique<UserPresses>(Key{});
  presses->sink_ = make_message_window(kSinkClass, procedure, presses.get());
  if (!presses->sink_)
    return Error{"cannot make the window of the user's presses (" + std::to_string(GetLastError()) +
                 ")"};
  const std::array<RAWINPUTDEVICE, 2> devices = {
      RAWINPUTDEVICE{kGenericDesktop, kMouse, RIDEV_INPUTSINK, presses->sink_.get()},
      RAWINPUTDEVICE{kGenericDesktop, kKeyboard, RIDEV_INPUTSINK, presses->sink_.get()},
  };
  if (!RegisterRawInputDevices(devices.data(), devices.size(), sizeof(RAWINPUTDEVICE)))
    return Error{"cannot follow the user's presses (raw input: " + std::to_string(GetLastError()) +
                 ")"};
  // Set only now, so that an object whose start failed does not remove a registration it never
  // made.
  presses->registered_ = true;
  return presses;
}

UserPresses::~UserPresses() {
  if (!registered_) return;
  // Removal requires a null target window. Raw input is registered per process, not per object, so
  // this ends it for the whole process; it runs before `sink_` is destroyed.
  const std::array<RAWINPUTDEVICE, 2> devices = {
      RAWINPUTDEVICE{kGenericDesktop, kMouse, RIDEV_REMOVE, nullptr},
      RAWINPUTDEVICE{kGenericDesktop, kKeyboard, RIDEV_REMOVE, nullptr},
  };
  RegisterRawInputDevices(devices.data(), devices.size(), sizeof(RAWINPUTDEVICE));
}

UserPresses::Watch UserPresses::watch(HWND host, std::function<void()> pressed) {
  // Ids start at 1 and are not reused, so a late `forget` cannot hit a newer watcher.
  watchers_.push_back(Watcher{++last_id_, host, std::move(pressed)});
  return Watch(this, last_id_);
}

void UserPresses::forget(std::uint64_t id) {
  std::erase_if(watchers_, [id](const Watcher& watcher) { return watcher.id == id; });
}

// Each watcher is tested on its own, so two watchers of the same host both run for one press.
void UserPresses::take(const RAWINPUT& input, POINT where) {
  if (!is_press(input)) return;
  for (std::size_t i = 0; i < watchers_.size(); ++i)
    if (goes_to_page(input, where, watchers_[i].host)) watchers_[i].pressed();
}

void UserPresses::catch_up() {
  // Raw input read from the buffer carries no position: the pointer is where it was then, or
  // near it.
  std::array<RAWINPUT, 16> buffer{};
  for (;;) {
    // Set again in each round, since the call receives it by pointer. A backlog larger than the
    // buffer is taken over several rounds.
    UINT bytes = sizeof(buffer);
    const UINT count = GetRawInputBuffer(buffer.data(), &bytes, sizeof(RAWINPUTHEADER));
    // Zero means that nothing is left; the all-ones value is the call's failure, and it ends the
    // loop too.
    if (count == 0 || count == static_cast<UINT>(-1)) return;
    POINT where{};
    GetCursorPos(&where);
    const RAWINPUT* input = buffer.data();
    for (UINT i = 0; i < count; ++i) {
      take(*input, where);
      input = next_block(input);
    }
  }
}

LRESULT CALLBACK UserPresses::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Null until the window carries its object; such early messages get the default handling only.
  auto* self = reinterpret_cast<UserPresses*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self && message == WM_INPUT) {
    RAWINPUT input{};
    UINT size = sizeof(input);
    if (GetRawInputData(reinterpret_cast<HRAWINPUT>(lparam), RID_INPUT, &input, &size,
                        sizeof(RAWINPUTHEADER)) != static_cast<UINT>(-1))
      self->take(input, message_position());
  }
  // The system frees the input's data here.
  return DefWindowProcW(window, message, wparam, lparam);
}

// The source is left with a null `presses_`, so its destructor forgets nothing and the watcher is
// removed once.
UserPresses::Watch::Watch(Watch&& other) noexcept
    : presses_(std::exchange(other.presses_, nullptr)), id_(other.id_) {}

UserPresses::Watch& UserPresses::Watch::operator=(Watch&& other) noexcept {
  if (this != &other) {
    // The watcher held so far ends before the new one is taken over; otherwise its callback would
    // stay registered with no handle to remove it.
    if (presses_) presses_->forget(id_);
    presses_ = std::exchange(other.presses_, nullptr);
    id_ = other.id_;
  }
  return *this;
}

UserPresses::Watch::~Watch() {
  if (presses_) presses_->forget(id_);
}

}  // namespace yf::windows_layer
