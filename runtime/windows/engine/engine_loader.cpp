#include "engine/engine_loader.hpp"

#include <cstdio>

#include "support/wide_text.hpp"

namespace yf::windows_layer {
namespace {

constexpr char kExport[] = "CreateWebViewEnvironmentWithOptionsInternal";
// The export's runtime types: an installed (registered) runtime, or one in a given folder.
constexpr int kInstalledRuntime = 0;
constexpr int kGivenFolderRuntime = 1;

#if defined(_M_ARM64) || defined(__aarch64__)
constexpr wchar_t kArchitecture[] = L"arm64";
#elif defined(_M_X64) || defined(__x86_64__)
constexpr wchar_t kArchitecture[] = L"x64";
#else
constexpr wchar_t kArchitecture[] = L"x86";
#endif

}  // namespace

std::string hresult_text(HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08lX", static_cast<unsigned long>(result));
  return text;
}

std::wstring engine_library_path(const std::wstring& runtime_folder) {
  return runtime_folder + L"\\EBWebView\\" + kArchitecture + L"\\EmbeddedBrowserWebView.dll";
}

Result<EngineLibrary> EngineLibrary::load(const EngineRuntime& runtime) {
  if (runtime.folder.empty())
    return Error{"the WebView2 Runtime is registered (" + runtime.source +
                 "), but its registration names no folder"};
  const std::wstring path = engine_library_path(runtime.folder);
  // Its own folder first for the libraries it depends on, as the engine's loader does.
  UniqueModule module(LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
  if (!module)
    return Error{"cannot load the WebView2 Runtime's library " + narrow(path) + ": " +
                 system_message(GetLastError())};
  auto* create = reinterpret_cast<CreateEnvironment>(
      reinterpret_cast<void*>(GetProcAddress(module.get(), kExport)));
  if (!create)
    return Error{"the WebView2 Runtime's library " + narrow(path) + " has no " + kExport};
  return EngineLibrary(std::move(module), create,
                       runtime.given_folder ? kGivenFolderRuntime : kInstalledRuntime);
}

Result<void> EngineLibrary::create_environment(
    const std::wstring& user_data_folder,
    engine_abi::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) const {
  // The first argument is passed as true by every loader we know of; its meaning is unpublished.
  const HRESULT result =
      create_(true, runtime_type_, user_data_folder.empty() ? nullptr : user_data_folder.c_str(),
              nullptr, done);
  if (FAILED(result))
    return Error{"the WebView2 Runtime cannot create its environment (" + hresult_text(result) +
                 ")"};
  return success();
}

}  // namespace yf::windows_layer
