// Process-level services of the Linux layer: launch information, environment, folders and the
// thread that builds the application context.
#include "support/process.hpp"

#include <pthread.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace yf::linux_layer {
namespace {

// Null, which getenv gives for an unset variable, and the empty string both count as not absolute.
bool is_absolute(const char* path) {
  return path && path[0] == '/';
}

// HOME wins over the password database; an unset, empty or relative HOME falls through to the
// entry of the real user ID.
std::optional<std::string> home_dir() {
  if (const char* home = getenv("HOME"); is_absolute(home)) return std::string(home);
  // The entry lies in storage that a later getpwuid call may overwrite, so the path is copied out
  // at once.
  if (const passwd* entry = getpwuid(getuid()); entry && is_absolute(entry->pw_dir))
    return std::string(entry->pw_dir);
  return std::nullopt;
}

std::string errno_text(int code) {
  return std::strerror(code);
}

}  // namespace

LaunchInfo read_launch_info(int argc, char** argv) {
  LaunchInfo info;
  // Given a null buffer and size 0, glibc allocates one that fits with malloc, hence free as the
  // deleter. On failure working_directory keeps its default.
  std::unique_ptr<char, decltype(&free)> cwd(getcwd(nullptr, 0), &free);
  if (cwd) info.working_directory = cwd.get();
  for (int i = 0; i < argc; ++i) info.arguments.emplace_back(argv[i]);
  return info;
}

std::optional<std::string> read_executable_path() {
  std::string buffer(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink neither terminates the text nor reports truncation, so a completely filled buffer
  // counts as cut off: 4095 bytes is the longest path accepted.
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return std::nullopt;
  buffer.resize(static_cast<std::size_t>(length));
  return buffer;
}

Result<std::uint64_t> private_memory() {
  // statm's counters are kept by the kernel as it goes: reading them costs microseconds, however
  // large the process (smaps_rollup walks every mapping).
  std::FILE* statm = std::fopen("/proc/self/statm", "re");
  if (!statm) return Error{"cannot read /proc/self/statm: " + errno_text(errno)};
  unsigned long long size = 0, resident = 0, shared = 0;
  const int read = std::fscanf(statm, "%llu %llu %llu", &size, &resident, &shared);
  std::fclose(statm);
  // The counters are unsigned: without the second test, a shared count above the resident one
  // would wrap round to a huge result.
  if (read != 3 || shared > resident) return Error{"/proc/self/statm is not as expected"};
  // The counters are in pages: 5000 resident and 3000 shared with 4096-byte pages give 2000 * 4096
  // = 8192000 bytes.
  return static_cast<std::uint64_t>(resident - shared) *
         static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

Result<void> set_environment_variable(std::string_view name, std::string_view value) {
  // The copies supply the terminating null that a string_view may lack; the final 1 replaces an
  // existing value.
  if (setenv(std::string(name).c_str(), std::string(value).c_str(), 1) != 0)
    return Error{"failed to set environment variable " + std::string(name) + " to " +
                 std::string(value) + ": " + errno_text(errno)};
  return success();
}

// An XDG base folder: the variable when it holds an absolute path, else its default below home.
Result<std::string> xdg_base_dir(const char* variable, std::string_view default_below_home) {
  // A relative value is ignored as if unset. The folder is neither created nor checked for
  // existence.
  if (const char* value = getenv(variable); is_absolute(value)) return std::string(value);
  if (auto home = home_dir()) return *home + "/" + std::string(default_below_home);
  return Error{"neither " + std::string(variable) + " nor a home folder is known"};
}

Result<std::string> user_data_dir() {
  return xdg_base_dir("XDG_DATA_HOME", ".local/share");
}

Result<std::string> user_cache_dir() {
  return xdg_base_dir("XDG_CACHE_HOME", ".cache");
}

// Blocks the caller until `work` has finished; an error means that `work` never ran.
Result<void> run_on_thread_with_stack(std::size_t stack_size, std::string_view name,
                                      std::function<void()> work) {
  pthread_attr_t attributes;
  if (int rc = pthread_attr_init(&attributes); rc != 0) return Error{errno_text(rc)};
  // Declared only after the init succeeded, so every later return destroys the attributes exactly
  // once.
  struct AttrGuard {
    pthread_attr_t* a;
    ~AttrGuard() { pthread_attr_destroy(a); }
  } guard{&attributes};
  // pthread functions return their error code instead of setting errno; a size below the system's
  // minimum is refused here.
  if (int rc = pthread_attr_setstacksize(&attributes, stack_size); rc != 0)
    return Error{errno_text(rc)};

  auto entry = [](void* arg) -> void* {
    (*static_cast<std::function<void()>*>(arg))();
    return nullptr;
  };
  pthread_t thread;
  if (int rc = pthread_create(&thread, &attributes, entry, &work); rc != 0)
    return Error{errno_text(rc)};
  // Thread names are limited to 15 bytes.
  pthread_setname_np(thread, std::string(name.substr(0, 15)).c_str());
  // The thread uses `work` through a pointer into this frame, so returning before the join would
  // leave it dangling.
  pthread_join(thread, nullptr);
  return success();
}

}  // namespace yf::linux_layer
