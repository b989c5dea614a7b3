/*
 * Carries the application from creating its event loop to its exit, leaving the native work to
 * hooks such as run_loop and make_window. create_event_loop must succeed before run or
 * create_window. While the loop runs, loop_ready fires the callback given to run, and request_exit
 * stops the loop. A failed callback also stops it, and its error outranks any exit code.
 */
#include <yf/platform.hpp>

#include <string>
#include <utility>

namespace yf {

Result<void> Platform::create_event_loop(const AppContext& context) {
  if (auto opened = open_event_loop(context); !opened) return opened;
  loop_created_ = true;
  return success();
}

Result<int> Platform::run(std::function<Result<void>()> on_ready) {
  if (!loop_created_) return Error{"the event loop does not exist"};
  // An exit requested before the loop started is honoured without starting it.
  if (exit_code_) return *exit_code_;
  on_ready_ = std::move(on_ready);
  loop_running_ = true;
  const int status = run_loop();
  loop_running_ = false;
  on_ready_ = nullptr;
  if (fatal_) return *fatal_;
  return exit_code_.value_or(status);
}

void Platform::loop_ready() {
  // Emptied before the call, so a second loop_ready does nothing.
  auto ready = std::exchange(on_ready_, nullptr);
  if (!ready) return;
  if (auto result = ready(); !result) {
    fatal_ = result.error();
    stop_loop();
  }
}

void Platform::request_exit(int code) {
  // The first code wins: request_exit(3) followed by request_exit(0) still exits with 3.
  if (!exit_code_) exit_code_ = code;
  // Later requests only ask the loop to stop again.
  if (loop_running_) stop_loop();
}

Result<void> Platform::create_window(const WindowDefinition& definition,
                                     const WebViewSetup& setup) {
  if (!loop_created_) return Error{"the event loop does not exist"};
  if (windows_.contains(definition.label))
    return Error{"a window labelled '" + std::string(definition.label) + "' already exists"};
  auto window = make_window(definition, setup);
  if (!window) return window.error();
  windows_.emplace(std::string(definition.label), std::move(window).value());
  return success();
}

Window* Platform::find_window(std::string_view label) {
  auto found = windows_.find(label);
  if (found == windows_.end() || !found->second->alive()) return nullptr;
  return found->second.get();
}

std::vector<Window*> Platform::windows() {
  std::vector<Window*> alive;
  for (auto& [label, window] : windows_)
    if (window->alive()) alive.push_back(window.get());
  return alive;
}

void Platform::exit_cleanup() {
  remove_tray_icon();
  for (auto& [label, window] : windows_) window->destroy();
  windows_.clear();
}

void Platform::window_destroyed() {
  // The map can still hold windows that are no longer alive, so alive() decides, not whether the
  // map is empty.
  for (const auto& [label, window] : windows_)
    if (window->alive()) return;
  request_exit(0);
}

}  // namespace yf
