// Message boxes as task dialogs, with the texts and buttons of the other platform layers.
#pragma once

#include <windows.h>

#include <yf/facility_services.hpp>

namespace yf::windows_layer {

// Shows the box modal to `owner` and returns whether OK was chosen.
bool run_message_box(const MessageBox& box, HWND owner);

}  // namespace yf::windows_layer
