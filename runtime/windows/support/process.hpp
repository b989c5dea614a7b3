// The process's own facts and means: its launch, executable, environment, folders and threads.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <yf/platform.hpp>
#include <yf/result.hpp>

namespace yf::windows_layer {

// The working directory (empty when unavailable) and the full argument list, program path
// first, as the system holds them in UTF-16.
LaunchInfo read_launch_info();
std::optional<std::string> read_executable_path();
Result<void> set_environment_variable(std::string_view name, std::string_view value);
// The known folder for local application data.
Result<std::string> local_app_data_dir();
Result<void> run_on_thread_with_stack(std::size_t stack_size, std::string_view name,
                                      std::function<void()> work);

}  // namespace yf::windows_layer
