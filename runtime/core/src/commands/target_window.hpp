// The window that a command acts on: named by one of its arguments, or the caller's own window.
#pragma once

#include <string>
#include <string_view>

#include <yf/command.hpp>
#include <yf/result.hpp>

namespace yf {
class Window;
}

namespace yf::commands {

struct TargetWindow {
  Window* window = nullptr;
  std::string label;
};

// The window labelled by the string argument `key` ("label" for window|…, "window" for menus);
// without it, the caller's own window. An unknown label is an error naming it.
Result<TargetWindow> target_window(CommandContext& context, const Json& args, std::string_view key);

}  // namespace yf::commands
