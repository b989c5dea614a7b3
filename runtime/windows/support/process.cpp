#include "support/process.hpp"

#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include <memory>
#include <vector>

#include "support/unique_handle.hpp"
#include "support/wide_text.hpp"

namespace yf::windows_layer {
namespace {

struct LocalFreeDeleter {
  void operator()(void* memory) const { LocalFree(memory); }
};
struct CoTaskMemFreeDeleter {
  void operator()(void* memory) const { CoTaskMemFree(memory); }
};

std::string current_directory() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length == 0) return {};
    if (length < buffer.size()) return narrow(std::wstring_view(buffer.data(), length));
    buffer.resize(length);  // the size needed, terminator included
  }
}

struct ThreadWork {
  std::function<void()> work;
};

DWORD WINAPI run_thread_work(void* parameter) {
  static_cast<ThreadWork*>(parameter)->work();
  return 0;
}

// Threads get a name where the system has the call (Windows 10 1607 and later).
void name_thread(HANDLE thread, std::string_view name) {
  using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (!kernel) return;
  auto set_description = reinterpret_cast<SetThreadDescriptionFn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")));
  if (set_description) set_description(thread, widen(name).c_str());
}

}  // namespace

LaunchInfo read_launch_info() {
  LaunchInfo launch;
  launch.working_directory = current_directory();
  int count = 0;
  const std::unique_ptr<wchar_t*, LocalFreeDeleter> arguments(
      CommandLineToArgvW(GetCommandLineW(), &count));
  if (arguments) {
    for (int i = 0; i < count; ++i) launch.arguments.push_back(narrow(arguments.get()[i]));
  }
  return launch;
}

std::optional<std::string> read_executable_path() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::nullopt;
    if (length < buffer.size()) return narrow(std::wstring_view(buffer.data(), length));
    buffer.resize(buffer.size() * 2);  // truncated
  }
}

Result<void> set_environment_variable(std::string_view name, std::string_view value) {
  if (!SetEnvironmentVariableW(widen(name).c_str(), widen(value).c_str()))
    return Error{"cannot set the environment variable " + std::string(name) + " to \"" +
                 std::string(value) + "\": " + system_message(GetLastError())};
  return success();
}

Result<std::string> local_app_data_dir() {
  wchar_t* path = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path);
  const std::unique_ptr<wchar_t, CoTaskMemFreeDeleter> owner(path);
  if (FAILED(result) || !path)
    return Error{"the local application-data folder is unknown: " +
                 system_message(static_cast<DWORD>(result))};
  return narrow(path);
}

Result<void> run_on_thread_with_stack(std::size_t stack_size, std::string_view name,
                                      std::function<void()> work) {
  ThreadWork thread_work{std::move(work)};
  UniqueHandle thread(CreateThread(nullptr, stack_size, run_thread_work, &thread_work,
                                   STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  if (!thread) return Error{system_message(GetLastError())};
  name_thread(thread.get(), name);
  if (WaitForSingleObject(thread.get(), INFINITE) != WAIT_OBJECT_0)
    return Error{"waiting for the thread failed: " + system_message(GetLastError())};
  return success();
}

}  // namespace yf::windows_layer
