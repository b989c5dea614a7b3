// A message-only window that carries messages to one object of ours: its window procedure finds
// the object in GWLP_USERDATA. Timers, posted work and answers from other threads come this way.
#pragma once

#include <windows.h>

#include "support/unique_handle.hpp"

namespace yf::windows_layer {

// Registers `class_name` with `procedure` (once per process; a second registration is no
// failure) and makes a message-only window of it for `owner`. None when the system refuses, with
// the reason in GetLastError().
UniqueWindow make_message_window(const wchar_t* class_name, WNDPROC procedure, void* owner);

}  // namespace yf::windows_layer
