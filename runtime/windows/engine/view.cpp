#include "engine/view.hpp"

#include <array>
#include <chrono>
#include <cstdio>
#include <optional>
#include <utility>

#include <yf/navigation_targets.hpp>
#include <yf/page_message.hpp>
#include <yf/unresponsive_page.hpp>
#include <yf/url.hpp>
#include <yf/user_gestures.hpp>

#include "desktop/task_dialog_box.hpp"
#include "engine/editing_scripts.hpp"
#include "engine/engine_loader.hpp"
#include "engine/local_answers.hpp"
#include "engine/own_navigation.hpp"
#include "engine/web_view_events.hpp"
#include "page/bridge.hpp"
#include "page/requests.hpp"
#include "platform/loop_tasks.hpp"
#include "support/com_handler.hpp"
#include "support/com_ptr.hpp"
#include "support/wide_text.hpp"

namespace yf::windows_layer {
namespace {

using namespace engine_abi;
using namespace web_view_events;

using ScriptAdded =
    ComHandler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR>;
using MessageReceived = ComHandler<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                                   ICoreWebView2WebMessageReceivedEventArgs*>;
using NavigationCompleted = ComHandler<ICoreWebView2NavigationCompletedEventHandler, ICoreWebView2*,
                                       ICoreWebView2NavigationCompletedEventArgs*>;
using FullscreenChanged = ComHandler<ICoreWebView2ContainsFullScreenElementChangedEventHandler,
                                     ICoreWebView2*, IUnknown*>;
using HistoryChanged =
    ComHandler<ICoreWebView2HistoryChangedEventHandler, ICoreWebView2*, IUnknown*>;
using ScriptDone = ComHandler<ICoreWebView2ExecuteScriptCompletedHandler, HRESULT, LPCWSTR>;

std::string text_of(const CoTaskString& text) {
  return narrow(text.view());
}

}  // namespace

struct View::State : std::enable_shared_from_this<State> {
  State(const ViewSetup& view_setup, ViewEvents view_events)
      : setup(view_setup),
        events(std::move(view_events)),
        scripts(setup.scripts),
        bridge(setup.label, setup.origin, setup.commands, *setup.documents,
               [this](const std::string& json) {
                 if (web_view) web_view->PostWebMessageAsJson(widen(json).c_str());
               }) {
    // A press on the window is one on the view it shows; a view beneath (the site loading under
    // the landing page) gets none.
    if (setup.presses)
      press_watch = setup.presses->watch(setup.host, [this] {
        if (visible) gestures.user_input();
      });
  }

  void fail(const std::string& message) {
    close();
    if (auto failed = std::exchange(events.failed, nullptr)) failed(Error{message});
  }

  void close() {
    press_watch = {};
    subscriptions.remove_all(web_view.get());
    if (controller) controller->Close();
    web_view.reset();
    controller.reset();
    environment.reset();
    navigations.clear();
  }

  Result<void> start(ICoreWebView2Environment& made_in) {
    environment = ComPtr<ICoreWebView2Environment>::share(&made_in);
    const HRESULT started = environment->CreateCoreWebView2Controller(
        setup.host, ControllerCreated::make([weak = weak_from_this()](
                                                HRESULT done, ICoreWebView2Controller* made) {
                      if (auto state = weak.lock()) state->on_controller(done, made);
                      return S_OK;
                    }).get());
    if (FAILED(started))
      return Error{"the WebView2 Runtime cannot create the web view (" + hresult_text(started) +
                   ")"};
    return success();
  }

  void on_controller(HRESULT result, ICoreWebView2Controller* made) {
    if (FAILED(result) || !made)
      return fail("the WebView2 Runtime cannot create the web view (" + hresult_text(result) + ")");
    controller = ComPtr<ICoreWebView2Controller>::share(made);
    if (FAILED(controller->get_CoreWebView2(web_view.put())) || !web_view)
      return fail("the WebView2 Runtime's controller has no web view");
    // A view made while others show, or while the window is minimised, starts unseen: a new
    // controller is visible until told otherwise.
    if (!visible) controller->put_IsVisible(FALSE);
    controller->put_Bounds(bounds);
    apply_background();
    if (visible && has_keyboard(setup.host)) focus();
    if (auto applied = apply_settings(); !applied) return fail(applied.error().message);
    if (auto wired = wire_events(); !wired) return fail(wired.error().message);
    add_scripts_then_open(0);
  }

  void focus() {
    if (controller) controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  }

  // Before the first navigation, so that the first frame is painted in it. A runtime older
  // than the colour's interface paints white.
  void apply_background() {
    if (!controller || !background) return;
    if (auto coloured = controller.query<ICoreWebView2Controller2>())
      coloured->put_DefaultBackgroundColor(
          COREWEBVIEW2_COLOR{255, background->red, background->green, background->blue});
  }

  // The command runs as a script of the page's top-level document; the engine answers whether
  // the document carried it out.
  Result<void> run_editing_command(EditingCommand command) {
    if (!web_view) return Error{"the web view is not there yet"};
    auto script = editing_script(command);
    if (!script) return script.error();
    const HRESULT started = web_view->ExecuteScript(
        script->c_str(),
        ScriptDone::make([command](HRESULT result, LPCWSTR answer) {
          const std::wstring_view said = answer ? answer : L"";
          if (FAILED(result) || said != L"true")
            std::fprintf(stderr,
                         "yaofan-community: the page did not carry out the "
                         "editing command %s (%s)\n",
                         editing_command_name(command),
                         FAILED(result) ? hresult_text(result).c_str() : narrow(said).c_str());
          return S_OK;
        }).get());
    if (FAILED(started))
      return Error{"the web view cannot run the editing command (" + hresult_text(started) + ")"};
    return success();
  }

  void run_script(const std::string& script) {
    if (!web_view) return;
    const HRESULT started = web_view->ExecuteScript(
        widen(script).c_str(), ScriptDone::make([](HRESULT, LPCWSTR) { return S_OK; }).get());
    if (FAILED(started))
      std::fprintf(stderr, "yaofan-community: the web view cannot run a script (%s)\n",
                   hresult_text(started).c_str());
  }

  Result<void> apply_settings() {
    ComPtr<ICoreWebView2Settings> settings;
    if (FAILED(web_view->get_Settings(settings.put())) || !settings)
      return Error{"the web view has no settings"};
    // Page zoom by keys and wheel is off; the developer tools only where the build asks for the
    // inspector (their console would have the local page's command rights); the engine's other
    // defaults stay.
    settings->put_IsZoomControlEnabled(FALSE);
    if (FAILED(settings->put_AreDevToolsEnabled(YF_WEB_INSPECTOR ? TRUE : FALSE)))
      return Error{"cannot set the web view's developer tools"};
    return success();
  }

  // Subscribes through `add` and remembers how to unsubscribe.
  template <typename Handler, typename Add, typename Remove>
  Result<void> subscribe(Add add, Remove remove, ComPtr<Handler> handler, const char* what) {
    return subscriptions.add(web_view.get(), add, remove, std::move(handler),
                             std::string("cannot subscribe to the web view's ") + what);
  }

  // The local origin's requests from every source where the runtime can tell them (documents of
  // any origin, frames of other origins, workers); an older runtime's filter covers the main
  // frame and frames of its own origin only.
  Result<void> filter_local_requests() {
    const std::wstring filter = widen(setup.origin) + L"/*";
    if (auto newer = web_view.query<ICoreWebView2_22>()) {
      if (SUCCEEDED(newer->AddWebResourceRequestedFilterWithRequestSourceKinds(
              filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
              COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL)))
        return success();
    }
    if (FAILED(web_view->AddWebResourceRequestedFilter(filter.c_str(),
                                                       COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL)))
      return Error{"cannot serve the local origin"};
    return success();
  }

  Result<void> wire_events() {
    if (auto filtered = filter_local_requests(); !filtered) return filtered;
    auto weak = weak_from_this();
    const std::array<Result<void>, 11> results{
        subscribe(&ICoreWebView2::add_WebResourceRequested,
                  &ICoreWebView2::remove_WebResourceRequested,
                  ResourceRequested::make([weak](ICoreWebView2*, auto* args) {
                    if (auto state = weak.lock()) state->on_resource_requested(args);
                    return S_OK;
                  }),
                  "resource requests"),
        subscribe(&ICoreWebView2::add_NavigationStarting, &ICoreWebView2::remove_NavigationStarting,
                  NavigationStarting::make([weak](ICoreWebView2*, auto* args) {
                    if (auto state = weak.lock()) state->on_navigation_starting(args, true);
                    return S_OK;
                  }),
                  "navigations"),
        subscribe(&ICoreWebView2::add_FrameNavigationStarting,
                  &ICoreWebView2::remove_FrameNavigationStarting,
                  NavigationStarting::make([weak](ICoreWebView2*, auto* args) {
                    if (auto state = weak.lock()) state->on_navigation_starting(args, false);
                    return S_OK;
                  }),
                  "frame navigations"),
        subscribe(&ICoreWebView2::add_NavigationCompleted,
                  &ICoreWebView2::remove_NavigationCompleted,
                  NavigationCompleted::make([weak](ICoreWebView2*, auto* args) {
                    if (auto state = weak.lock()) state->on_navigation_completed(args);
                    return S_OK;
                  }),
                  "completed navigations"),
        subscribe(&ICoreWebView2::add_ContentLoading, &ICoreWebView2::remove_ContentLoading,
                  ContentLoading::make([weak](ICoreWebView2*, auto* args) {
                    if (auto state = weak.lock()) state->on_content_loading(args);
                    return S_OK;
                  }),
                  "documents"),
        subscribe(&ICoreWebView2::add_ProcessFailed, &ICoreWebView2::remove_ProcessFailed,
                  ProcessFailed::make([weak](ICoreWebView2*, auto* args) {
                    if (auto state = weak.lock()) state->on_process_failed(args);
                    return S_OK;
                  }),
                  "process failures"),
        subscribe(&ICoreWebView2::add_WebMessageReceived, &ICoreWebView2::remove_WebMessageReceived,
                  MessageReceived::make([weak](ICoreWebView2*, auto* args) {
                    if (auto state = weak.lock()) state->on_message(args);
                    return S_OK;
                  }),
                  "page messages"),
        subscribe(&ICoreWebView2::add_NewWindowRequested, &ICoreWebView2::remove_NewWindowRequested,
                  NewWindowRequested::make([weak](ICoreWebView2*, auto* args) {
                    if (auto state = weak.lock()) state->on_new_window(args);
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
        subscribe(&ICoreWebView2::add_ContainsFullScreenElementChanged,
                  &ICoreWebView2::remove_ContainsFullScreenElementChanged,
                  FullscreenChanged::make([weak](ICoreWebView2*, IUnknown*) {
                    if (auto state = weak.lock()) state->on_fullscreen_changed();
                    return S_OK;
                  }),
                  "fullscreen changes"),
        subscribe(&ICoreWebView2::add_HistoryChanged, &ICoreWebView2::remove_HistoryChanged,
                  HistoryChanged::make([weak](ICoreWebView2*, IUnknown*) {
                    if (auto state = weak.lock()) state->on_history_changed();
                    return S_OK;
                  }),
                  "history changes"),
    };
    for (const auto& result : results)
      if (!result) return result;
    return success();
  }

  // Document-created scripts apply only once the engine has confirmed them, so the first
  // navigation waits for the last confirmation.
  void add_scripts_then_open(std::size_t next) {
    if (next == scripts.size()) {
      scripts_confirmed = true;
      if (auto address = std::exchange(pending, std::nullopt)) navigate(*address);
      return;
    }
    const HRESULT added = web_view->AddScriptToExecuteOnDocumentCreated(
        widen(scripts[next]).c_str(),
        ScriptAdded::make([weak = weak_from_this(), next](HRESULT result, LPCWSTR) {
          auto state = weak.lock();
          if (!state) return S_OK;
          if (FAILED(result))
            state->fail("the web view refuses the page scripts (" + hresult_text(result) + ")");
          else
            state->add_scripts_then_open(next + 1);
          return S_OK;
        }).get());
    if (FAILED(added)) fail("the web view refuses the page scripts (" + hresult_text(added) + ")");
  }

  void open(std::string address) {
    loading = address;
    if (!scripts_confirmed) {
      pending = std::move(address);
      return;
    }
    navigate(address);
  }

  void navigate(const std::string& address) {
    own_navigation.requested(address);
    const HRESULT navigated = web_view->Navigate(widen(address).c_str());
    if (FAILED(navigated)) {
      own_navigation.refused();
      loading.clear();
      return fail("the web view cannot open " + address + " (" + hresult_text(navigated) + ")");
    }
    if (auto opened = std::exchange(events.opened, nullptr)) opened();
  }

  bool top_document_is_local() const {
    CoTaskString source;
    if (!web_view || FAILED(web_view->get_Source(source.put()))) return false;
    return is_on_origin(text_of(source), setup.origin);
  }

  void on_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args) {
    if (!environment) return;
    if (auto answered = answer_local_request(*environment.get(), *args, setup.scheme, setup.origin);
        !answered)
      std::fprintf(stderr, "yaofan-community: %s\n", answered.error().message.c_str());
  }

  // Closed to pages: only the view's own navigation takes it to the local origin, and only a
  // local top-level document may frame it. A page's navigation that the owner takes over (the
  // landing page's hand-over to the site, which loads in another view) is cancelled here.
  void on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args, bool top_level) {
    CoTaskString uri;
    UINT64 id = 0;
    if (FAILED(args->get_Uri(uri.put())) || (top_level && FAILED(args->get_NavigationId(&id)))) {
      args->put_Cancel(TRUE);
      return;
    }
    const std::string target = text_of(uri);
    const bool local = is_on_origin(target, setup.origin);
    const bool own = top_level && local && own_navigation.is_own(id, target);
    const bool allowed = top_level ? !local || own : !local || top_document_is_local();
    if (!allowed) {
      args->put_Cancel(TRUE);
      return;
    }
    if (!top_level) return;
    if (!own && target != loading && events.navigating && events.navigating(target)) {
      args->put_Cancel(TRUE);
      return;
    }
    own_navigation.went_ahead(id);
    navigations.started(id, target);
    loading = target;
  }

  void on_fullscreen_changed() {
    BOOL fullscreen = FALSE;
    if (FAILED(web_view->get_ContainsFullScreenElement(&fullscreen))) return;
    if (events.fullscreen_changed) events.fullscreen_changed(fullscreen != FALSE);
  }

  // Also raised for navigations inside the document (the history API, fragments), which raise
  // no ContentLoading: the address that an engine end returns to follows them. The engine's error
  // page has no address of its own.
  void on_history_changed() {
    CoTaskString source;
    if (error_page_shown || FAILED(web_view->get_Source(source.put()))) return;
    shown = text_of(source);
  }

  void on_content_loading(ICoreWebView2ContentLoadingEventArgs* args) {
    UINT64 id = 0;
    if (SUCCEEDED(args->get_NavigationId(&id))) own_navigation.committed(id);
    gestures.page_replaced();  // a press belongs to the page it was made on
    hang.responsive();         // a document that commits is no hung page
    CoTaskString source;
    const bool known = SUCCEEDED(web_view->get_Source(source.put()));
    bridge.document_replaced(known ? text_of(source) : std::string());
    BOOL error_page = FALSE;
    error_page_shown = !known || FAILED(args->get_IsErrorPage(&error_page)) || error_page;
    if (error_page_shown) return;
    shown = text_of(source);
    if (events.committed) events.committed(shown);
  }

  void on_navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args) {
    UINT64 id = 0;
    BOOL succeeded = TRUE;
    COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
    if (FAILED(args->get_NavigationId(&id))) return;
    own_navigation.completed(id);
    const std::string target = navigations.completed(id);
    if (target == loading) loading.clear();
    if (FAILED(args->get_IsSuccess(&succeeded))) return;
    if (succeeded) {
      if (events.loaded) events.loaded();
      return;
    }
    if (FAILED(args->get_WebErrorStatus(&status)) || !is_network_failure(status) || target.empty())
      return;
    if (events.lost) events.lost(target, shown, site_failure_of(status));
  }

  void on_process_failed(ICoreWebView2ProcessFailedEventArgs* args) {
    COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
    if (FAILED(args->get_ProcessFailedKind(&kind))) return;
    const EngineEnd end = engine_end_of(kind);
    if (end == EngineEnd::none) {
      std::fprintf(
          stderr,
          "yaofan-community: a helper process of the web view's engine ended (kind %d): the page "
          "stays\n",
          static_cast<int>(kind));
      return;
    }
    if (end == EngineEnd::hung_page) return on_unresponsive();
    page_ended(end);
  }

  void page_ended(EngineEnd end) {
    // The document has gone with its process: nothing answers it any more.
    bridge.document_replaced({});
    loading.clear();
    if (events.ended) events.ended(end);
  }

  // The engine repeats its report every few seconds while the page hangs: the user is asked
  // once it has hung for long, and the page ends only on the user's word.
  void on_unresponsive() {
    if (hang.unresponsive(std::chrono::steady_clock::now()) != UnresponsivePage::Action::ask)
      return;
    // The question is a modal loop: never inside the engine's handler.
    const bool posted = tasks.post([weak = weak_from_this()] {
      if (auto state = weak.lock()) state->ask_about_hang();
    });
    if (!posted) hang.answered(/*reload=*/false, std::chrono::steady_clock::now());
  }

  void ask_about_hang() {
    MessageBox question;
    question.title = std::string(UnresponsivePage::kQuestionTitle);
    question.message = std::string(UnresponsivePage::kQuestionText);
    question.kind = MessageBox::Kind::warning;
    question.with_cancel = true;
    question.ok_label = std::string(UnresponsivePage::kReloadLabel);
    question.cancel_label = std::string(UnresponsivePage::kWaitLabel);
    const bool reload = run_message_box(question, setup.host);
    if (hang.answered(reload, std::chrono::steady_clock::now()) ==
        UnresponsivePage::Action::end_page) {
      std::fprintf(stderr,
                   "yaofan-community: the page did not respond and the user chose to load it "
                   "again: its engine process is ended\n");
      page_ended(EngineEnd::hung_page);
    }
  }

  void on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args) {
    // The press that started the request may still wait in the queue behind it.
    if (setup.presses) setup.presses->catch_up();
    if (events.new_window && events.new_window(environment.get(), args, gestures)) return;
    if (auto url = answer_new_window(args, gestures)) open_outside(*url);
  }

  // The system's handler may start a program and wait for it: on a later turn of the loop, not
  // inside the engine's handler, which keeps the page waiting until it returns.
  void open_outside(const std::string& url) {
    if (!tasks.post([url] { open_with_system(url); }))
      std::fprintf(stderr,
                   "yaofan-community: %s is not opened: the message loop cannot be reached\n",
                   url.c_str());
  }

  void on_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
    CoTaskString source, json;
    if (FAILED(args->get_Source(source.put())) || FAILED(args->get_WebMessageAsJson(json.put())))
      return;
    // A page's text is never shorter in UTF-8 than in UTF-16: one longer than the bridge's
    // bound in UTF-16 is past it in any case, and is not copied to be refused.
    if (json.view().size() > kPageMessageBytes) return bridge.refuse_oversized(text_of(source));
    bridge.receive(text_of(source), text_of(json));
  }

  ViewSetup setup;
  ViewEvents events;
  std::vector<std::string> scripts;
  bool scripts_confirmed = false;
  std::optional<std::string> pending;  // opened before the scripts were confirmed
  std::string loading;                 // what the view loads or is about to load
  std::string shown;                   // the committed top-level document, error pages aside
  bool error_page_shown = false;
  WebMessageBridge bridge;
  RECT bounds{};
  OwnNavigation own_navigation;  // the one navigation allowed into the local origin
  UnresponsivePage hang;         // whether to ask about a page that does not respond
  GestureLedger gestures;        // one external open per press on the page
  UserPresses::Watch press_watch;
  bool visible = true;
  std::optional<Rgb> background;
  NavigationTargets navigations;  // of the top-level navigations under way
  LoopTasks tasks;
  ComPtr<ICoreWebView2Environment> environment;
  ComPtr<ICoreWebView2Controller> controller;
  ComPtr<ICoreWebView2> web_view;
  EventSubscriptions subscriptions;
};

View::View(const ViewSetup& setup, ViewEvents events)
    : state_(std::make_shared<State>(setup, std::move(events))) {}

View::~View() {
  state_->close();
}

Result<void> View::start(engine_abi::ICoreWebView2Environment& environment) {
  return state_->start(environment);
}

void View::open(std::string address) {
  state_->open(std::move(address));
}

void View::add_start_script(std::string script) {
  state_->scripts.push_back(std::move(script));
}

void View::run_script(const std::string& script) {
  state_->run_script(script);
}

void View::fit(const RECT& client_area) {
  state_->bounds = client_area;
  if (state_->controller) state_->controller->put_Bounds(client_area);
}

void View::focus() {
  state_->focus();
}

void View::window_moved() {
  if (state_->controller) state_->controller->NotifyParentWindowPositionChanged();
}

void View::set_visible(bool visible) {
  if (state_->visible == visible) return;
  state_->visible = visible;
  if (state_->controller) state_->controller->put_IsVisible(visible ? TRUE : FALSE);
}

void View::set_background(Rgb colour) {
  state_->background = colour;
  state_->apply_background();
}

Result<void> View::run_editing_command(EditingCommand command) {
  return state_->run_editing_command(command);
}

std::string View::shown() const {
  return state_->shown;
}

std::string View::on_its_way() const {
  return state_->loading;
}

}  // namespace yf::windows_layer
