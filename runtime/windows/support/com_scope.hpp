// COM on the calling thread for as long as the scope lives: the single-threaded apartment that
// the shell's dialogs and the imaging components need. Where the thread has joined an apartment
// already, that one serves and is left as it is. Also the code of a failed call, for messages.
#pragma once

#include <objbase.h>

#include <cstdio>
#include <string>

namespace yf::windows_layer {

class ComScope {
 public:
  ComScope()
      : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~ComScope() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

  // False only when COM cannot be used on this thread at all.
  bool usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }

 private:
  HRESULT result_;
};

// The code of a failed COM call, for messages: "0x88982F50".
inline std::string hresult_code(HRESULT result) {
  char text[11];
  std::snprintf(text, sizeof(text), "0x%08lX", static_cast<unsigned long>(result));
  return text;
}

}  // namespace yf::windows_layer
