/*
 * Turns an optional label argument into a window found by the platform. A missing label falls back
 * to the caller's window, and a successful result holds a non-null pointer.
 */
#include "target_window.hpp"

#include <utility>

#include <yf/platform.hpp>

#include "arguments.hpp"

namespace yf::commands {

Result<TargetWindow> target_window(CommandContext& context, const Json& args,
                                   std::string_view key) {
  auto label = maybe<std::string>(args, key);
  if (!label) return label.error();
  std::string wanted = std::move(label).value().value_or(context.caller.window_label);
  Window* window = context.platform.find_window(wanted);
  if (!window) return Error{"no window labelled '" + wanted + "'"};
  return TargetWindow{window, std::move(wanted)};
}

}  // namespace yf::commands
