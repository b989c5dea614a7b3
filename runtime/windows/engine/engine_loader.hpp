// Loads the runtime's client library and creates the engine's environment through its export,
// the way the engine's own loader does (docs/windows-web-view.md, "The loader").
#pragma once

#include <windows.h>

#include <string>

#include <yf/result.hpp>

#include "engine/engine_runtime.hpp"
#include "engine_abi.gen.hpp"
#include "support/unique_handle.hpp"

namespace yf::windows_layer {

// The client library's path below a runtime's version folder, for this build's architecture.
std::wstring engine_library_path(const std::wstring& runtime_folder);

class EngineLibrary {
 public:
  // Loads the library of `runtime` and finds its export; the error says which step failed.
  static Result<EngineLibrary> load(const EngineRuntime& runtime);

  // Starts creating an environment whose profile lives in `user_data_folder` (empty: the
  // engine's default); `done` runs later on this thread with the result.
  Result<void> create_environment(
      const std::wstring& user_data_folder,
      engine_abi::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) const;

 private:
  using CreateEnvironment = HRESULT(STDMETHODCALLTYPE*)(
      bool, int, PCWSTR, IUnknown*,
      engine_abi::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
  EngineLibrary(UniqueModule module, CreateEnvironment create, int runtime_type)
      : module_(std::move(module)), create_(create), runtime_type_(runtime_type) {}

  UniqueModule module_;  // kept loaded while the engine lives
  CreateEnvironment create_ = nullptr;
  int runtime_type_ = 0;
};

// "0x80070002" for messages.
std::string hresult_text(HRESULT result);

}  // namespace yf::windows_layer
