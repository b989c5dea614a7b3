// The web view's events that our views and popups take, as handlers of ours, and the
// subscriptions a view keeps so that it lets every one go before its web view closes.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <yf/result.hpp>

#include "support/com_handler.hpp"
#include "support/com_ptr.hpp"

namespace yf::windows_layer {

namespace web_view_events {
using namespace engine_abi;
using ControllerCreated = ComHandler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                     HRESULT, ICoreWebView2Controller*>;
using ResourceRequested = ComHandler<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                                     ICoreWebView2WebResourceRequestedEventArgs*>;
using NavigationStarting = ComHandler<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                                      ICoreWebView2NavigationStartingEventArgs*>;
using ContentLoading = ComHandler<ICoreWebView2ContentLoadingEventHandler, ICoreWebView2*,
                                  ICoreWebView2ContentLoadingEventArgs*>;
using ProcessFailed = ComHandler<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*,
                                 ICoreWebView2ProcessFailedEventArgs*>;
using NewWindowRequested = ComHandler<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                                      ICoreWebView2NewWindowRequestedEventArgs*>;
using PermissionRequested = ComHandler<ICoreWebView2PermissionRequestedEventHandler, ICoreWebView2*,
                                       ICoreWebView2PermissionRequestedEventArgs*>;
}  // namespace web_view_events

class EventSubscriptions {
 public:
  // Subscribes `handler` through `add` on `web_view` and remembers how to unsubscribe;
  // `failure` is the error's text when the web view refuses.
  template <typename Handler, typename Add, typename Remove>
  Result<void> add(engine_abi::ICoreWebView2* web_view, Add add, Remove remove,
                   ComPtr<Handler> handler, std::string failure) {
    engine_abi::EventRegistrationToken token{};
    if (FAILED((web_view->*add)(handler.get(), &token))) return Error{std::move(failure)};
    removals_.push_back(
        [remove, token](engine_abi::ICoreWebView2* view) { (view->*remove)(token); });
    return success();
  }

  void remove_all(engine_abi::ICoreWebView2* web_view) {
    if (web_view)
      for (const auto& remove : removals_) remove(web_view);
    removals_.clear();
  }

 private:
  std::vector<std::function<void(engine_abi::ICoreWebView2*)>> removals_;
};

}  // namespace yf::windows_layer
