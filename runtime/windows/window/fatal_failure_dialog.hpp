// The last word of a program that must end after its window was up: the program has no
// console, so a reason on standard error alone is seen by nobody.
#pragma once

#include <windows.h>

#include <string_view>

namespace yf::windows_layer {

// Shows a task dialog with the reason and returns once the user has closed it.
void show_fatal_failure_dialog(HWND owner, std::string_view reason);

}  // namespace yf::windows_layer
