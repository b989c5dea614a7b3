// The user's presses on the pages of the process's windows: each real mouse-button press and key
// press that goes to a window's page, for the window's gesture ledger. Esc and a modifier alone
// ask for nothing and do not count, as on Linux.
//
// The page is the engine's: its windows are children of ours, and on the real runtime they belong
// to the engine's browser process, so our window procedure never sees the page's input. The
// presses come as raw input instead (RIDEV_INPUTSINK, to a message-only window of ours), which the
// system copies to us as it delivers the input, without waiting for us: a busy thread of ours
// never slows the user's typing, and nothing is dropped after a time-out, as low-level hooks are
// (they hold every input of the desktop until the hook returns, and the system removes a hook
// that is slow too often).
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <yf/result.hpp>

#include "support/unique_handle.hpp"

namespace yf::windows_layer {

class UserPresses {
 public:
  // Registers the process's raw input of mice and keyboards.
  static Result<std::unique_ptr<UserPresses>> start();
  struct Key {
   private:
    Key() = default;
    friend class UserPresses;
  };
  explicit UserPresses(Key) {}
  UserPresses(const UserPresses&) = delete;
  UserPresses& operator=(const UserPresses&) = delete;
  ~UserPresses();

  // While it lives, `pressed` runs for each press on the page of `host`: a mouse press on one of
  // the windows under it, or on a window of another process that it owns (the engine's drop-downs
  // and menus); a key press while one of those or `host` itself is the foreground window. Our
  // own dialogs, owned by `host` too, are not the page.
  class Watch {
   public:
    Watch() = default;
    Watch(Watch&& other) noexcept;
    Watch& operator=(Watch&& other) noexcept;
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
    ~Watch();

   private:
    friend class UserPresses;
    Watch(UserPresses* presses, std::uint64_t id) : presses_(presses), id_(id) {}
    UserPresses* presses_ = nullptr;
    std::uint64_t id_ = 0;
  };
  Watch watch(HWND host, std::function<void()> pressed);

  // Takes the presses still waiting in the thread's queue. The engine's calls arrive as posted
  // messages, which the queue hands out before input: a request that a press started can come
  // before the press, when the thread was busy as both arrived.
  void catch_up();

 private:
  struct Watcher {
    std::uint64_t id;
    HWND host;
    std::function<void()> pressed;
  };
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void take(const RAWINPUT& input, POINT where);
  void forget(std::uint64_t id);

  UniqueWindow sink_;
  bool registered_ = false;
  std::uint64_t last_id_ = 0;
  std::vector<Watcher> watchers_;
};

}  // namespace yf::windows_layer
