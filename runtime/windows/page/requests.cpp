/*
 * Decides what becomes of a page's request for a window or a permission. The popup functions read
 * the request's window features and change nothing, while `answer_new_window` marks the request as
 * handled and gives back an address only if its scheme, the engine's user mark and the gesture
 * ledger all allow it. `open_with_system` is the separate last step for such an address.
 */
#include "page/requests.hpp"

#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include <yf/external_schemes.hpp>
#include <yf/user_gestures.hpp>

#include "support/com_ptr.hpp"
#include "support/wide_text.hpp"

namespace yf::windows_layer {

using namespace engine_abi;

namespace {

// Null when the engine gives no features; both callers then act as if none were asked for.
ComPtr<ICoreWebView2WindowFeatures> features_of(ICoreWebView2NewWindowRequestedEventArgs* args) {
  ComPtr<ICoreWebView2WindowFeatures> features;
  if (FAILED(args->get_WindowFeatures(features.put()))) features.reset();
  return features;
}

// One of the features, or `fallback` where the engine cannot say.
bool feature(HRESULT (STDMETHODCALLTYPE ICoreWebView2WindowFeatures::*get)(BOOL*),
             ICoreWebView2WindowFeatures* features, bool fallback) {
  BOOL value = FALSE;
  return SUCCEEDED((features->*get)(&value)) ? value != FALSE : fallback;
}

}  // namespace

bool asks_for_popup(ICoreWebView2NewWindowRequestedEventArgs* args) {
  const auto features = features_of(args);
  if (!features) return false;
  using Features = ICoreWebView2WindowFeatures;
  // Each fallback is the value of an ordinary window (no size or position, bars shown), so a query
  // that fails never makes a request a popup by itself.
  return feature(&Features::get_HasSize, features.get(), false) ||
         feature(&Features::get_HasPosition, features.get(), false) ||
         !feature(&Features::get_ShouldDisplayMenuBar, features.get(), true) ||
         !feature(&Features::get_ShouldDisplayToolbar, features.get(), true) ||
         !feature(&Features::get_ShouldDisplayStatus, features.get(), true);
}

// The size is all or nothing: if either number cannot be read, both are 0.
SIZE asked_popup_size(ICoreWebView2NewWindowRequestedEventArgs* args) {
  const auto features = features_of(args);
  UINT32 width = 0, height = 0;
  if (!features || !feature(&ICoreWebView2WindowFeatures::get_HasSize, features.get(), false) ||
      FAILED(features->get_Width(&width)) || FAILED(features->get_Height(&height)))
    return {0, 0};
  // A page's number is bounded before it becomes a window's size.
  constexpr UINT32 kLargest = 1 << 15;
  // A width of 100000 becomes 32768 and 300 stays 300; the bound also keeps the conversion to a
  // signed LONG from going negative.
  return {static_cast<LONG>(std::min(width, kLargest)),
          static_cast<LONG>(std::min(height, kLargest))};
}

std::optional<std::string> answer_new_window(ICoreWebView2NewWindowRequestedEventArgs* args,
                                             GestureLedger& gestures) {
  // Comes first so that every return below, refusals included, leaves the engine opening no window
  // of its own.
  args->put_Handled(TRUE);
  CoTaskString uri;
  if (FAILED(args->get_Uri(uri.put()))) return std::nullopt;
  std::string url = narrow(uri.view());
  if (!external_scheme_of(url)) return std::nullopt;
  // The engine's mark alone would let a script that runs on from one click open window after
  // window; the ledger alone, a script's request that no press started.
  BOOL by_user = FALSE;
  const bool marked = SUCCEEDED(args->get_IsUserInitiated(&by_user)) && by_user;
  // `take` runs only for a marked request with an accepted scheme, so other requests do not use up
  // a press's turn.
  if (!marked || !gestures.take()) {
    std::fprintf(stderr, "yaofan-community: %s\n", refused_open_report(url).c_str());
    return std::nullopt;
  }
  return url;
}

void open_with_system(const std::string& url) {
  const auto opened = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", widen(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecuteW's result is no real handle: values above 32 mean success, and the rest are error
  // codes.
  if (opened <= 32)
    std::fprintf(stderr, "yaofan-community: the system cannot open %s (%d)\n", url.c_str(),
                 static_cast<int>(opened));
}

// Without a readable kind, or for any other kind, the state is left untouched.
void answer_permission(ICoreWebView2PermissionRequestedEventArgs* args) {
  COREWEBVIEW2_PERMISSION_KIND kind{};
  if (SUCCEEDED(args->get_PermissionKind(&kind)) &&
      kind == COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS)
    args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
}

}  // namespace yf::windows_layer
