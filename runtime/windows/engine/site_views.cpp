#include "engine/site_views.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include <yf/local_scheme.hpp>
#include <yf/site_recovery.hpp>

#include "engine/environment.hpp"
#include "engine/view.hpp"
#include "page/injected_scripts.hpp"
#include "platform/loop_tasks.hpp"
#include "support/wide_text.hpp"

namespace yf::windows_layer {
namespace scripts {
extern const std::string_view kWebMessageCall;  // scripts/web_message_call.js
}  // namespace scripts

namespace {

// The engine views of one window, in the environment they share.
class WindowViews final : public EngineView {
 public:
  WindowViews(HWND host, const WindowDefinition& definition, const WebViewSetup& setup,
              DocumentRegistry& documents, UserPresses* presses, EngineViewEvents events)
      : state_(std::make_shared<State>(host, definition, setup, documents, presses,
                                       std::move(events))) {}
  ~WindowViews() override { state_->close(); }

  Result<void> start(const EngineLibrary& library, EngineLibraryReload reload,
                     std::wstring profile) {
    return state_->start(library, std::move(reload), std::move(profile));
  }

  void fit(const RECT& client_area) override {
    state_->bounds = client_area;
    if (state_->view) state_->view->fit(client_area);
  }
  void focus() override {
    if (state_->view) state_->view->focus();
  }
  void window_moved() override {
    if (state_->view) state_->view->window_moved();
  }
  void set_visible(bool visible) override {
    state_->visible = visible;
    if (state_->view) state_->view->set_visible(visible);
  }
  void set_background(Rgb colour) override {
    state_->background = colour;
    if (state_->view) state_->view->set_background(colour);
  }
  Result<void> run_editing_command(EditingCommand command) override {
    if (!state_->view) return Error{"the web view is not there yet"};
    return state_->view->run_editing_command(command);
  }

 private:
  struct State : std::enable_shared_from_this<State> {
    State(HWND host, const WindowDefinition& definition, const WebViewSetup& setup,
          DocumentRegistry& documents, UserPresses* presses, EngineViewEvents view_events)
        : events(std::move(view_events)),
          start_address((setup.local_scheme ? setup.local_scheme->origin() : std::string()) + "/" +
                        std::string(definition.start_page)),
          next_address(start_address),
          recovery(start_address, std::string(setup.site_origin)) {
      view_setup.host = host;
      view_setup.label = std::string(definition.label);
      view_setup.scheme = setup.local_scheme;
      view_setup.origin = setup.local_scheme ? setup.local_scheme->origin() : std::string();
      view_setup.commands = setup.commands;
      view_setup.documents = &documents;
      view_setup.presses = presses;
      view_setup.scripts =
          injected_scripts(scripts::kWebMessageCall, setup.page_scripts, view_setup.origin);
    }

    Result<void> start(const EngineLibrary& library, EngineLibraryReload reload,
                       std::wstring profile) {
      auto weak = weak_from_this();
      environment = std::make_unique<EngineEnvironment>(
          library, std::move(reload), std::move(profile),
          EngineEnvironment::Events{[weak] {
                                      if (auto state = weak.lock()) state->make_view();
                                    },
                                    [weak](const Error& error) {
                                      if (auto state = weak.lock()) state->fail(error.message);
                                    }});
      return environment->start();
    }

    void fail(const std::string& message) {
      close();
      if (auto failed = std::exchange(events.failed, nullptr)) failed(Error{message});
    }

    void close() {
      view.reset();
      environment.reset();
    }

    ViewEvents view_events() {
      auto weak = weak_from_this();
      ViewEvents handlers;
      handlers.failed = [weak](const Error& error) {
        if (auto state = weak.lock()) state->fail(error.message);
      };
      handlers.opened = [weak] {
        auto state = weak.lock();
        if (!state) return;
        if (auto ready = std::exchange(state->events.ready, nullptr)) ready();
      };
      handlers.fullscreen_changed = [weak](bool fullscreen) {
        auto state = weak.lock();
        if (state && state->events.fullscreen_changed) state->events.fullscreen_changed(fullscreen);
      };
      handlers.committed = [weak](const std::string& address) {
        if (auto state = weak.lock()) state->recovery.committed(address);
      };
      handlers.lost = [weak](const std::string& address, const std::string& committed) {
        if (auto state = weak.lock()) state->site_lost(address, committed);
      };
      handlers.ended = [weak](EngineEnd end) {
        if (auto state = weak.lock()) state->page_ended(end);
      };
      return handlers;
    }

    // A new view, set up as the first, opening the start page or the landing page after an
    // engine end.
    void make_view() {
      view = std::make_unique<View>(view_setup, view_events());
      view->fit(bounds);
      view->set_visible(visible);
      if (background) view->set_background(*background);
      if (auto started = view->start(*environment->get()); !started)
        return fail(started.error().message);
      view->open(next_address);
    }

    // A main-frame load that failed for a network reason on the site, or while the site showed:
    // the landing page again, which retries and says how often the site failed in a row.
    void site_lost(const std::string& address, const std::string& committed) {
      if (auto landing = recovery.after_network_failure(address, committed)) view->open(*landing);
    }

    // The landing page again, back to where the user was, after the page's process ended (or,
    // hung, was ended on the user's word): in the same view when it lives on, else in a new one
    // (a new environment when the browser process ended).
    void page_ended(EngineEnd end) {
      const auto landing =
          recovery.after_engine_end(view->shown(), std::chrono::steady_clock::now());
      const char* why = end == EngineEnd::engine      ? "the browser process"
                        : end == EngineEnd::hung_page ? "its renderer, which hangs"
                                                      : "its renderer";
      std::fprintf(stderr, "yaofan-community: %s\n", engine_end_report(why, landing).c_str());
      if (end == EngineEnd::page) return view->open(landing.address);
      next_address = landing.address;
      // A browser process that keeps ending is not started again and again.
      const bool give_up = end == EngineEnd::engine && landing.repeated;
      // A dead or hung view goes on a later turn of the loop, not inside its own handler.
      const bool posted = tasks.post([weak = weak_from_this(), end, give_up] {
        auto state = weak.lock();
        if (!state) return;
        if (give_up)
          return state->fail(
              "the WebView2 Runtime's browser process ended three times within a minute");
        state->view.reset();
        if (end == EngineEnd::engine)
          state->environment->renew();
        else
          state->make_view();
      });
      if (!posted) fail("cannot make the web view again: the message loop cannot be reached");
    }

    EngineViewEvents events;
    std::string start_address;
    std::string next_address;  // what a new view opens first
    SiteRecovery recovery;
    ViewSetup view_setup;
    RECT bounds{};
    bool visible = true;
    std::optional<Rgb> background;
    LoopTasks tasks;
    std::unique_ptr<EngineEnvironment> environment;
    std::unique_ptr<View> view;
  };

  std::shared_ptr<State> state_;
};

}  // namespace

Result<std::unique_ptr<EngineView>> start_webview2_view(
    const EngineLibrary& library, EngineLibraryReload reload, HWND host,
    const WindowDefinition& definition, const WebViewSetup& setup, DocumentRegistry& documents,
    UserPresses* presses, EngineViewEvents events) {
  auto views =
      std::make_unique<WindowViews>(host, definition, setup, documents, presses, std::move(events));
  // The portable core joins with '/'; the engine gets the folder in the system's own spelling.
  std::wstring profile = setup.profile_dir ? widen(*setup.profile_dir) : std::wstring();
  std::replace(profile.begin(), profile.end(), L'/', L'\\');
  if (auto started = views->start(library, std::move(reload), std::move(profile)); !started)
    return started.error();
  return std::unique_ptr<EngineView>(std::move(views));
}

}  // namespace yf::windows_layer
