/*
 * Finds the shell's id function at run time and calls it, turning a failing HRESULT into an error
 * with its code.
 */
#include "platform/app_identity.hpp"

#include <windows.h>

#include <cstdio>
#include <string>

#include "support/wide_text.hpp"

namespace yf::windows_layer {

Result<void> set_app_user_model_id(std::string_view identifier) {
  using SetAppId = HRESULT(WINAPI*)(PCWSTR);
  // This neither loads the library nor adds a reference; if it is not loaded, the function ends in
  // success without an id.
  HMODULE shell = GetModuleHandleW(L"shell32.dll");
  const auto set = shell ? reinterpret_cast<SetAppId>(reinterpret_cast<void*>(
                               GetProcAddress(shell, "SetCurrentProcessExplicitAppUserModelID")))
                         : nullptr;
  if (!set) return success();  // before Windows 7
  const HRESULT result = set(widen(identifier).c_str());
  if (FAILED(result)) {
    char code[16];
    // Printed as unsigned hex, the way such codes are documented: E_INVALIDARG gives 0x80070057,
    // which fits the buffer with its terminator.
    std::snprintf(code, sizeof(code), "0x%08lx", static_cast<unsigned long>(result));
    return Error{std::string("cannot set the application user model id (") + code + ")"};
  }
  return success();
}

}  // namespace yf::windows_layer
