// Where the WebView2 Runtime is for this user, found where the engine's loader looks: the folder
// named by WEBVIEW2_BROWSER_EXECUTABLE_FOLDER, then the runtime's registration per machine and per
// user.
#pragma once

#include <optional>
#include <string>

namespace yf::windows_layer {

struct EngineRuntime {
  std::string version;  // as registered; empty for a folder given by the environment
  std::string source;   // where it was found, for messages
  // The folder holding the runtime's version (EBWebView\<architecture>\ lies below it); empty
  // when the registration names none.
  std::wstring folder;
  bool given_folder = false;  // named by the environment variable rather than registered
};

std::optional<EngineRuntime> find_engine_runtime();

}  // namespace yf::windows_layer
