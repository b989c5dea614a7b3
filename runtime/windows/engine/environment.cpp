#include "engine/environment.hpp"

#include <cstdio>
#include <utility>

#include "platform/loop_tasks.hpp"
#include "support/com_handler.hpp"
#include "support/com_ptr.hpp"

namespace yf::windows_layer {
namespace {

using namespace engine_abi;

using EnvironmentCreated = ComHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                      HRESULT, ICoreWebView2Environment*>;
using BrowserExited =
    ComHandler<ICoreWebView2BrowserProcessExitedEventHandler, ICoreWebView2Environment*,
               ICoreWebView2BrowserProcessExitedEventArgs*>;

// What environment creation answers when the runtime in use is no longer installed: updated to a
// new version whose installer removed the old one, or removed altogether.
bool runtime_gone(HRESULT result) {
  return result == HRESULT_FROM_WIN32(ERROR_PRODUCT_UNINSTALLED) ||
         result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
}

}  // namespace

struct EngineEnvironment::State : std::enable_shared_from_this<State> {
  State(const EngineLibrary& runtime, EngineLibraryReload lookup, std::wstring folder,
        Events handlers)
      : library(&runtime),
        reload(std::move(lookup)),
        profile(std::move(folder)),
        events(std::move(handlers)) {}

  void fail(const std::string& message) {
    drop();
    if (events.failed) events.failed(Error{message});
  }

  void drop() {
    if (browser_events) browser_events->remove_BrowserProcessExited(browser_exit_token);
    browser_events.reset();
    environment.reset();
  }

  Result<void> create() {
    return library->create_environment(
        profile, EnvironmentCreated::make([weak = weak_from_this()](
                                              HRESULT result, ICoreWebView2Environment* created) {
                   if (auto state = weak.lock()) state->on_created(result, created);
                   return S_OK;
                 }).get());
  }

  void on_created(HRESULT result, ICoreWebView2Environment* created) {
    if (runtime_gone(result) && !looked_up_again) return look_up_runtime_again(result);
    if (FAILED(result) || !created)
      return fail("the WebView2 Runtime cannot create its environment (" + hresult_text(result) +
                  ")");
    looked_up_again = false;
    environment = ComPtr<ICoreWebView2Environment>::share(created);
    follow_browser_exit();
    if (events.ready) events.ready();
  }

  // Once per failure: a runtime that is gone again at once is reported as it is.
  void look_up_runtime_again(HRESULT result) {
    looked_up_again = true;
    std::fprintf(stderr,
                 "yaofan-community: the WebView2 Runtime in use is no longer installed (%s): "
                 "looking it up again\n",
                 hresult_text(result).c_str());
    auto found = reload ? reload() : Result<const EngineLibrary*>(Error{"no runtime lookup"});
    if (!found)
      return fail("the WebView2 Runtime is no longer installed (" + hresult_text(result) +
                  ") and cannot be found again: " + found.error().message);
    library = *found;
    if (auto created = create(); !created) fail(created.error().message);
  }

  // Where the runtime reports it, a new environment waits until the old browser process has
  // really gone: its profile folder is in use until then.
  void follow_browser_exit() {
    exited = false;
    browser_events = environment.query<ICoreWebView2Environment5>();
    if (!browser_events) return;
    auto handler = BrowserExited::make([weak = weak_from_this()](auto*, auto*) {
      if (auto state = weak.lock()) state->on_browser_exited();
      return S_OK;
    });
    if (FAILED(browser_events->add_BrowserProcessExited(handler.get(), &browser_exit_token)))
      browser_events.reset();
  }

  void on_browser_exited() {
    exited = true;
    if (!std::exchange(renewing, false)) return;
    const bool posted = tasks.post([weak = weak_from_this()] {
      if (auto state = weak.lock()) state->make_again();
    });
    if (!posted) fail("cannot make the web view again: the message loop cannot be reached");
  }

  void renew() {
    if (browser_events && !exited) {
      renewing = true;
      return;
    }
    make_again();
  }

  void make_again() {
    drop();
    if (auto created = create(); !created) fail(created.error().message);
  }

  const EngineLibrary* library;
  EngineLibraryReload reload;
  std::wstring profile;
  Events events;
  bool looked_up_again = false;
  bool exited = false;    // the browser process of this environment has exited
  bool renewing = false;  // a new environment is made once it has
  LoopTasks tasks;
  ComPtr<ICoreWebView2Environment> environment;
  ComPtr<ICoreWebView2Environment5> browser_events;
  EventRegistrationToken browser_exit_token{};
};

EngineEnvironment::EngineEnvironment(const EngineLibrary& library, EngineLibraryReload reload,
                                     std::wstring profile, Events events)
    : state_(std::make_shared<State>(library, std::move(reload), std::move(profile),
                                     std::move(events))) {}

EngineEnvironment::~EngineEnvironment() {
  state_->drop();
}

Result<void> EngineEnvironment::start() {
  return state_->create();
}

engine_abi::ICoreWebView2Environment* EngineEnvironment::get() const {
  return state_->renewing ? nullptr : state_->environment.get();
}

void EngineEnvironment::renew() {
  state_->renew();
}

}  // namespace yf::windows_layer
