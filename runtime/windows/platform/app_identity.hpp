// The process's application user model id: the taskbar groups the process's windows under it
// with the shortcut that carries the same id, and notifications show the app's name.
#pragma once

#include <string_view>

#include <yf/result.hpp>

namespace yf::windows_layer {

// Looked up by name: Windows 6.0 has no such id and skips this (success).
Result<void> set_app_user_model_id(std::string_view identifier);

}  // namespace yf::windows_layer
