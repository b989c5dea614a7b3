#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <yf/platform.hpp>
#include <yf/result.hpp>

namespace yf::linux_layer {

LaunchInfo read_launch_info(int argc, char** argv);
std::optional<std::string> read_executable_path();
Result<void> set_environment_variable(std::string_view name, std::string_view value);
// $XDG_DATA_HOME, else ~/.local/share: the counterpart of the local application-data folder.
Result<std::string> user_data_dir();
// $XDG_CACHE_HOME, else ~/.cache.
Result<std::string> user_cache_dir();
// This process's resident memory that no file and no shared memory backs (its heaps), in bytes.
Result<std::uint64_t> private_memory();
Result<void> run_on_thread_with_stack(std::size_t stack_size, std::string_view name,
                                      std::function<void()> work);

}  // namespace yf::linux_layer
