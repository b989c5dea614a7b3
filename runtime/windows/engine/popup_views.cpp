#include "engine/popup_views.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <yf/popup_windows.hpp>
#include <yf/url.hpp>

#include "engine/engine_failures.hpp"
#include "engine/engine_loader.hpp"
#include "engine/local_answers.hpp"
#include "engine/web_view_events.hpp"
#include "page/requests.hpp"
#include "support/com_handler.hpp"
#include "support/com_ptr.hpp"
#include "support/wide_text.hpp"
#include "window/popup_window.hpp"

namespace yf::windows_layer {
namespace {

using namespace engine_abi;
using namespace web_view_events;

using SourceChanged = ComHandler<ICoreWebView2SourceChangedEventHandler, ICoreWebView2*,
                                 ICoreWebView2SourceChangedEventArgs*>;
using TitleChanged =
    ComHandler<ICoreWebView2DocumentTitleChangedEventHandler, ICoreWebView2*, IUnknown*>;
using CloseRequested =
    ComHandler<ICoreWebView2WindowCloseRequestedEventHandler, ICoreWebView2*, IUnknown*>;

// Addresses in messages are cut: a data: address can be megabytes long.
constexpr std::size_t kQuotedAddress = 200;

void report(const std::string& message) {
  std::fprintf(stderr, "yaofan-community: %s\n", message.c_str());
}

std::string address_of(ICoreWebView2NewWindowRequestedEventArgs* args) {
  CoTaskString uri;
  return SUCCEEDED(args->get_Uri(uri.put())) ? narrow(uri.view()) : std::string();
}

}  // namespace

// One popup: its window, and its web view once the engine has made it. Until then the opener's
// request waits on its deferral, which is completed once, with the new web view or without one.
class PopupViews::Popup : public std::enable_shared_from_this<Popup> {
 public:
  Popup(PopupViews& owner, ICoreWebView2Environment* environment,
        ICoreWebView2NewWindowRequestedEventArgs* request, std::string address)
      : owner_(owner),
        environment_(ComPtr<ICoreWebView2Environment>::share(environment)),
        request_(ComPtr<ICoreWebView2NewWindowRequestedEventArgs>::share(request)),
        address_(std::move(address)) {}
  Popup(const Popup&) = delete;
  Popup& operator=(const Popup&) = delete;

  // Takes the request's deferral and starts making the window and its web view.
  Result<void> start(SIZE asked) {
    if (FAILED(request_->GetDeferral(deferral_.put())) || !deferral_)
      return Error{"the engine gives no deferral for the new window"};
    auto weak = weak_from_this();
    PopupWindowEvents events{
        [weak](const RECT& client) {
          if (auto self = weak.lock(); self && self->controller_)
            self->controller_->put_Bounds(client);
        },
        [weak] {
          if (auto self = weak.lock(); self && self->controller_)
            self->controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
        },
        [weak] {
          if (auto self = weak.lock(); self && self->controller_)
            self->controller_->NotifyParentWindowPositionChanged();
        },
        [weak] {
          if (auto self = weak.lock()) self->close_later();
        },
    };
    auto window = PopupWindow::create(owner_.owner_, asked, std::move(events));
    if (!window) return window.error();
    window_ = std::move(window).value();
    window_->set_title(popup_title("", address_));
    if (owner_.presses_)
      press_watch_ = owner_.presses_->watch(window_->handle(), [this] { gestures_.user_input(); });
    const HRESULT started = environment_->CreateCoreWebView2Controller(
        window_->handle(),
        ControllerCreated::make([weak](HRESULT done, ICoreWebView2Controller* made) {
          if (auto self = weak.lock()) self->on_controller(done, made);
          return S_OK;
        }).get());
    if (FAILED(started))
      return Error{"the WebView2 Runtime cannot create a web view for the window (" +
                   hresult_text(started) + ")"};
    return success();
  }

  // The web view and the window go; a request still waiting is answered without a window.
  void close() {
    answer_request(/*with_window=*/false);
    press_watch_ = {};
    subscriptions_.remove_all(web_view_.get());
    if (controller_) controller_->Close();
    web_view_.reset();
    controller_.reset();
    window_.reset();
    environment_.reset();
  }

 private:
  void on_controller(HRESULT result, ICoreWebView2Controller* made) {
    if (!deferral_) {  // closed meanwhile: the web view made for it goes at once
      if (made) made->Close();
      return;
    }
    if (FAILED(result) || !made)
      return give_up("the WebView2 Runtime cannot create a web view for the window (" +
                     hresult_text(result) + ")");
    controller_ = ComPtr<ICoreWebView2Controller>::share(made);
    if (FAILED(controller_->get_CoreWebView2(web_view_.put())) || !web_view_)
      return give_up("the WebView2 Runtime's controller has no web view");
    controller_->put_Bounds(window_->client_area());
    if (auto set_up = hand_over(); !set_up) return give_up(set_up.error().message);
    answer_request(/*with_window=*/true);
    window_->show();
    controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  }

  // In the engine's order: settings before the web view becomes the new window, which must not
  // have navigated; its resource filter and events after, and before the engine navigates it
  // (once the request is answered).
  Result<void> hand_over() {
    ComPtr<ICoreWebView2Settings> settings;
    if (FAILED(web_view_->get_Settings(settings.put())) || !settings)
      return Error{"the popup's web view has no settings"};
    // No channel to native code, no zoom by keys and wheel, no developer tools (as the site's).
    if (FAILED(settings->put_IsWebMessageEnabled(FALSE)))
      return Error{"cannot close the popup's page messages"};
    settings->put_IsZoomControlEnabled(FALSE);
    settings->put_AreDevToolsEnabled(FALSE);
    if (FAILED(request_->put_NewWindow(web_view_.get())))
      return Error{"the engine refuses the popup's web view as the new window"};
    handed_over_ = true;
    return wire_events();
  }

  // The request gets its answer, once: handled, with the web view or without a window.
  void answer_request(bool with_window) {
    if (!deferral_) return;
    if (!with_window && handed_over_) request_->put_NewWindow(nullptr);
    request_->put_Handled(TRUE);
    deferral_->Complete();
    deferral_.reset();
    request_.reset();
  }

  void give_up(const std::string& why) {
    report("the window for " + address_.substr(0, kQuotedAddress) + " is not opened: " + why);
    answer_request(/*with_window=*/false);
    close_later();
  }

  // Never inside the engine's or the window's handler that asks for it.
  void close_later() {
    if (closing_) return;
    closing_ = true;
    const bool posted = owner_.tasks_.post([weak = weak_from_this(), owner = &owner_] {
      if (auto self = weak.lock()) {
        self->close();
        owner->forget(self.get());
      }
    });
    if (!posted) close();
  }

  template <typename Handler, typename Add, typename Remove>
  Result<void> subscribe(Add add, Remove remove, ComPtr<Handler> handler, const char* what) {
    return subscriptions_.add(web_view_.get(), add, remove, std::move(handler),
                              std::string("cannot subscribe to the popup's ") + what);
  }

  Result<void> wire_events() {
    // The local origin's requests are answered with an error, never served: were they left
    // unanswered, they would go to the loopback address.
    if (FAILED(web_view_->AddWebResourceRequestedFilter(widen(owner_.local_origin_ + "/*").c_str(),
                                                        COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL)))
      return Error{"cannot keep the popup from the local origin"};
    auto weak = weak_from_this();
    const auto guard = [weak](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
      if (auto self = weak.lock()) self->on_navigation_starting(args);
      return S_OK;
    };
    const auto retitle = [weak](auto*, auto*) {
      if (auto self = weak.lock()) self->show_title();
      return S_OK;
    };
    const std::array<Result<void>, 10> results{
        subscribe(&ICoreWebView2::add_WebResourceRequested,
                  &ICoreWebView2::remove_WebResourceRequested,
                  ResourceRequested::make([weak](ICoreWebView2*, auto* args) {
                    auto self = weak.lock();
                    if (!self || !self->environment_) return S_OK;
                    if (auto answered = answer_local_request(*self->environment_.get(), *args,
                                                             nullptr, self->owner_.local_origin_);
                        !answered)
                      report(answered.error().message);
                    return S_OK;
                  }),
                  "resource requests"),
        subscribe(&ICoreWebView2::add_NavigationStarting, &ICoreWebView2::remove_NavigationStarting,
                  NavigationStarting::make(guard), "navigations"),
        subscribe(&ICoreWebView2::add_FrameNavigationStarting,
                  &ICoreWebView2::remove_FrameNavigationStarting, NavigationStarting::make(guard),
                  "frame navigations"),
        subscribe(&ICoreWebView2::add_ContentLoading, &ICoreWebView2::remove_ContentLoading,
                  ContentLoading::make([weak](ICoreWebView2*, auto*) {
                    // A press belongs to the page it was made on.
                    if (auto self = weak.lock()) self->gestures_.page_replaced();
                    return S_OK;
                  }),
                  "documents"),
        subscribe(&ICoreWebView2::add_ProcessFailed, &ICoreWebView2::remove_ProcessFailed,
                  ProcessFailed::make([weak](ICoreWebView2*, auto* args) {
                    if (auto self = weak.lock()) self->on_process_failed(args);
                    return S_OK;
                  }),
                  "process failures"),
        subscribe(&ICoreWebView2::add_SourceChanged, &ICoreWebView2::remove_SourceChanged,
                  SourceChanged::make(retitle), "addresses"),
        subscribe(&ICoreWebView2::add_DocumentTitleChanged,
                  &ICoreWebView2::remove_DocumentTitleChanged, TitleChanged::make(retitle),
                  "titles"),
        subscribe(&ICoreWebView2::add_WindowCloseRequested,
                  &ICoreWebView2::remove_WindowCloseRequested,
                  CloseRequested::make([weak](ICoreWebView2*, IUnknown*) {
                    if (auto self = weak.lock()) self->close_later();
                    return S_OK;
                  }),
                  "close requests"),
        subscribe(&ICoreWebView2::add_NewWindowRequested, &ICoreWebView2::remove_NewWindowRequested,
                  NewWindowRequested::make([weak](ICoreWebView2*, auto* args) {
                    if (auto self = weak.lock()) self->on_new_window(args);
                    return S_OK;
                  }),
                  "new windows"),
        subscribe(&ICoreWebView2::add_PermissionRequested,
                  &ICoreWebView2::remove_PermissionRequested,
                  PermissionRequested::make([](ICoreWebView2*, auto* args) {
                    answer_permission(args);
                    return S_OK;
                  }),
                  "permission requests"),
    };
    for (const auto& result : results)
      if (!result) return result;
    return success();
  }

  // The popup's page went with its engine process (which it may share with its opener): the
  // flow in it has nothing left to hand its result to, and the window goes.
  void on_process_failed(ICoreWebView2ProcessFailedEventArgs* args) {
    COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
    if (FAILED(args->get_ProcessFailedKind(&kind))) return;
    const EngineEnd end = engine_end_of(kind);
    if (end != EngineEnd::page && end != EngineEnd::engine) return;
    report("the engine process of a popup window's page ended: the popup window closes");
    close_later();
  }

  // A popup's page never reaches the local origin, in its main frame or any other.
  void on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) {
    CoTaskString uri;
    if (FAILED(args->get_Uri(uri.put()))) {
      args->put_Cancel(TRUE);
      return;
    }
    const std::string target = narrow(uri.view());
    if (!is_on_origin(target, owner_.local_origin_)) return;
    args->put_Cancel(TRUE);
    report("refused to load " + target.substr(0, kQuotedAddress) +
           " in a popup window: the client's own pages open in no popup");
  }

  // Its own popups by the same rule; a link for a new window goes to the system's handler.
  void on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args) {
    // The press that started the request may still wait in the queue behind it.
    if (owner_.presses_) owner_.presses_->catch_up();
    if (!environment_ || owner_.offer(environment_.get(), args, gestures_)) return;
    if (auto url = answer_new_window(args, gestures_))
      if (!owner_.tasks_.post([url = *url] { open_with_system(url); }))
        report(url->substr(0, kQuotedAddress) +
               " is not opened: the message loop cannot be reached");
  }

  // The host of the page shown and its title; the engine's stand-in title of a page without one
  // is its address, which the host says already.
  void show_title() {
    if (!web_view_ || !window_) return;
    CoTaskString source, title;
    const std::string address =
        SUCCEEDED(web_view_->get_Source(source.put())) ? narrow(source.view()) : address_;
    std::string text =
        SUCCEEDED(web_view_->get_DocumentTitle(title.put())) ? narrow(title.view()) : "";
    if (text == address) text.clear();
    window_->set_title(popup_title(text, address));
  }

  PopupViews& owner_;
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2NewWindowRequestedEventArgs> request_;  // until answered
  ComPtr<ICoreWebView2Deferral> deferral_;                    // until answered
  std::string address_;                                       // the page first asked for
  std::unique_ptr<PopupWindow> window_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> web_view_;
  EventSubscriptions subscriptions_;
  GestureLedger gestures_;  // one action per press on the popup's page
  UserPresses::Watch press_watch_;
  bool handed_over_ = false;  // the web view was given to the request as its new window
  bool closing_ = false;
};

PopupViews::PopupViews(HWND owner, std::string local_origin, UserPresses* presses)
    : owner_(owner), local_origin_(std::move(local_origin)), presses_(presses) {}

PopupViews::~PopupViews() {
  close_all();
}

bool PopupViews::offer(ICoreWebView2Environment* environment,
                       ICoreWebView2NewWindowRequestedEventArgs* args, GestureLedger& gestures) {
  if (!asks_for_popup(args)) return false;
  const std::string address = address_of(args);
  // The engine says whether a gesture is under way; the ledger gives each press one window.
  BOOL by_user = FALSE;
  const bool marked = SUCCEEDED(args->get_IsUserInitiated(&by_user)) && by_user;
  if (const auto refusal = refuse_popup(address, marked, presses_ ? &gestures : nullptr,
                                        popups_.size(), local_origin_)) {
    report(*refusal);
    args->put_Handled(TRUE);
    return true;
  }
  auto popup = std::make_shared<Popup>(*this, environment, args, address);
  popups_.push_back(popup);
  if (auto started = popup->start(asked_popup_size(args)); !started) {
    report("the window for " + address.substr(0, kQuotedAddress) +
           " is not opened: " + started.error().message);
    popup->close();
    forget(popup.get());
  }
  return true;
}

void PopupViews::close_all() {
  // A popup's own popups are in this list too.
  for (const auto& popup : std::exchange(popups_, {})) popup->close();
}

void PopupViews::forget(const Popup* popup) {
  std::erase_if(popups_, [popup](const auto& held) { return held.get() == popup; });
}

}  // namespace yf::windows_layer
