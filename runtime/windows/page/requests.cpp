#include "page/requests.hpp"

#include <shellapi.h>

#include <cstdio>
#include <optional>
#include <string>

#include <yf/external_schemes.hpp>
#include <yf/user_gestures.hpp>

#include "support/com_ptr.hpp"
#include "support/wide_text.hpp"

namespace yf::windows_layer {

using namespace engine_abi;

std::optional<std::string> answer_new_window(ICoreWebView2NewWindowRequestedEventArgs* args,
                                             GestureLedger& gestures) {
  args->put_Handled(TRUE);
  CoTaskString uri;
  if (FAILED(args->get_Uri(uri.put()))) return std::nullopt;
  std::string url = narrow(uri.view());
  if (!external_scheme_of(url)) return std::nullopt;
  // The engine's mark alone would let a script that runs on from one click open window after
  // window; the ledger alone, a script's request that no press started.
  BOOL by_user = FALSE;
  const bool marked = SUCCEEDED(args->get_IsUserInitiated(&by_user)) && by_user;
  if (!marked || !gestures.take()) {
    std::fprintf(stderr, "yaofan-community: %s\n", refused_open_report(url).c_str());
    return std::nullopt;
  }
  return url;
}

void open_with_system(const std::string& url) {
  const auto opened = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", widen(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (opened <= 32)
    std::fprintf(stderr, "yaofan-community: the system cannot open %s (%d)\n", url.c_str(),
                 static_cast<int>(opened));
}

void answer_permission(ICoreWebView2PermissionRequestedEventArgs* args) {
  COREWEBVIEW2_PERMISSION_KIND kind{};
  if (SUCCEEDED(args->get_PermissionKind(&kind)) &&
      kind == COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS)
    args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
}

}  // namespace yf::windows_layer
