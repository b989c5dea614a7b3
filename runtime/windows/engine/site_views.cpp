#include "engine/site_views.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <yf/landing_record.hpp>
#include <yf/local_scheme.hpp>
#include <yf/site_view_flow.hpp>

#include "engine/environment.hpp"
#include "engine/popup_views.hpp"
#include "engine/site_reach.hpp"
#include "engine/view.hpp"
#include "page/injected_scripts.hpp"
#include "platform/loop_tasks.hpp"
#include "platform/loop_timer.hpp"
#include "support/wide_text.hpp"

namespace yf::windows_layer {
namespace scripts {
extern const std::string_view kWebMessageCall;  // scripts/web_message_call.js
}  // namespace scripts

namespace {

using Flow = SiteViewFlow;

// The time kept in `file`, or 0 when there is none or it is not a plain number.
std::int64_t read_record_file(const std::wstring& file) {
  if (file.empty()) return 0;
  FILE* in = _wfopen(file.c_str(), L"rb");
  if (!in) return 0;
  char text[32] = {};
  const std::size_t read = std::fread(text, 1, sizeof(text), in);
  std::fclose(in);
  return read_success_record(std::string_view(text, read)).value_or(0);
}

// Written beside and then moved over the record, so that a record is never half written.
void write_record_file(const std::wstring& file, std::int64_t when_ms) {
  if (file.empty()) return;
  // The profile's folder, which the engine makes too: it may not have made it yet.
  CreateDirectoryW(file.substr(0, file.rfind(L'\\')).c_str(), nullptr);
  const std::wstring fresh = file + L".new";
  const std::string text = std::to_string(when_ms);
  FILE* out = _wfopen(fresh.c_str(), L"wb");
  const bool written = out && std::fwrite(text.data(), 1, text.size(), out) == text.size();
  if (out && std::fclose(out) != 0) out = nullptr;
  if (!written || !out ||
      !MoveFileExW(fresh.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    std::fprintf(stderr, "yaofan-community: cannot record when the site was reached (%s)\n",
                 system_message(GetLastError()).c_str());
}

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The views of one window whose start page hands over to a remote site: a landing view on top
// and a site view beneath, in the environment they share, at most one of them shown. What shows
// when is SiteViewFlow's decision; this object makes and drops the views, runs the waits and the
// connection at launch, and tells the flow what they report.
class SiteViews final : public EngineView {
 public:
  SiteViews(HWND host, const WindowDefinition& definition, const WebViewSetup& setup,
            DocumentRegistry& documents, UserPresses* presses, EngineViewEvents events)
      : state_(std::make_shared<State>(host, definition, setup, documents, presses,
                                       std::move(events))) {}
  ~SiteViews() override { state_->close(); }

  Result<void> start(const EngineLibrary& library, EngineLibraryReload reload,
                     std::wstring profile) {
    return state_->start(library, std::move(reload), std::move(profile));
  }

  void fit(const RECT& client_area) override {
    state_->bounds = client_area;
    state_->each_view([&](View& view) { view.fit(client_area); });
  }
  void focus() override {
    if (state_->shown) state_->shown->focus();
  }
  void window_moved() override {
    state_->each_view([](View& view) { view.window_moved(); });
  }
  void set_visible(bool visible) override {
    state_->window_visible = visible;
    if (state_->shown) state_->shown->set_visible(visible);
  }
  void set_background(Rgb colour) override {
    state_->background = colour;
    state_->each_view([&](View& view) { view.set_background(colour); });
  }
  Result<void> run_editing_command(EditingCommand command) override {
    if (!state_->shown) return Error{"the web view is not there yet"};
    return state_->shown->run_editing_command(command);
  }
  Result<void> open_page(const std::string& address) override {
    if (!state_->shown) return Error{"the web view is not there yet"};
    state_->shown->open(address);
    return success();
  }

 private:
  // A view of the window, with the number by which its events are told from those of a view
  // dropped meanwhile (whose events may still come until it has gone).
  struct Held {
    std::unique_ptr<View> view;
    unsigned number = 0;
    bool started = false;  // its controller is being made in the environment
    explicit operator bool() const { return view != nullptr; }
  };

  struct State : std::enable_shared_from_this<State> {
    State(HWND host_window, const WindowDefinition& definition, const WebViewSetup& setup,
          DocumentRegistry& documents, UserPresses* presses, EngineViewEvents view_events)
        : host(host_window),
          events(std::move(view_events)),
          site_origin(setup.site_origin),
          flow((setup.local_scheme ? setup.local_scheme->origin() : std::string()) + "/" +
                   std::string(definition.start_page),
               site_origin),
          popups(host, setup.local_scheme ? setup.local_scheme->origin() : std::string(), presses) {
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
      if (!site_origin.empty() && !profile.empty()) {
        record_file = profile + L"\\" + widen(kSuccessRecordFile);
        last_success_ms = read_record_file(record_file);
      }
      environment = std::make_unique<EngineEnvironment>(
          library, std::move(reload), std::move(profile),
          EngineEnvironment::Events{[weak] {
                                      if (auto state = weak.lock()) state->on_environment();
                                    },
                                    [weak](const Error& error) {
                                      if (auto state = weak.lock()) state->fail(error.message);
                                    }});
      if (auto started = environment->start(); !started) return started;
      // A connection to the site first: the site's view is made only for a site that is there,
      // and the landing page's only for a site that is not.
      if (!site_origin.empty())
        reach = std::make_unique<SiteReach>(site_origin, [weak](bool reached) {
          if (auto state = weak.lock()) state->run(state->flow.site_reached(reached));
        });
      run(flow.start());
      return success();
    }

    void fail(const std::string& message) {
      close();
      if (auto failed = std::exchange(events.failed, nullptr)) failed(Error{message});
    }

    void close() {
      popups.close_all();
      reach.reset();
      timer.stop();
      shown = nullptr;
      landing = {};
      site = {};
      environment.reset();
    }

    template <typename Function>
    void each_view(Function function) {
      for (Held* held : {&landing, &site})
        if (*held) function(*held->view);
    }

    void on_environment() {
      environment_dead = false;
      for (Held* held : {&landing, &site}) start_view(*held);
    }

    void start_view(Held& held) {
      engine_abi::ICoreWebView2Environment* made = environment ? environment->get() : nullptr;
      if (!held || held.started || environment_dead || !made) return;
      held.started = true;
      if (auto started = held.view->start(*made); !started) fail(started.error().message);
    }

    Held make_view(Flow::Which which) {
      Held held;
      held.number = ++views_made;
      held.view = std::make_unique<View>(view_setup, view_events(which, held.number));
      // Unseen until it is the one shown; a new controller is visible until told otherwise.
      held.view->set_visible(false);
      held.view->fit(bounds);
      if (background) held.view->set_background(*background);
      return held;
    }

    // Which of the window's views `number` is; `other` for one dropped meanwhile.
    Flow::Which which_view(unsigned number) const {
      if (landing && landing.number == number) return Flow::Which::landing;
      if (site && site.number == number) return Flow::Which::site;
      return Flow::Which::other;
    }

    ViewEvents view_events(Flow::Which role, unsigned number) {
      auto weak = weak_from_this();
      // The view's state, while it is still the window's `role` view.
      auto mine = [weak, role, number]() -> std::shared_ptr<State> {
        auto state = weak.lock();
        return state && state->which_view(number) == role ? state : nullptr;
      };
      ViewEvents handlers;
      handlers.failed = [mine](const Error& error) {
        if (auto state = mine()) state->fail(error.message);
      };
      handlers.opened = [weak] {
        auto state = weak.lock();
        if (!state) return;
        if (auto ready = std::exchange(state->events.ready, nullptr)) ready();
      };
      handlers.fullscreen_changed = [mine, role](bool fullscreen) {
        auto state = mine();
        if (!state || state->shown != state->held(role).view.get()) return;
        if (state->events.fullscreen_changed) state->events.fullscreen_changed(fullscreen);
      };
      handlers.ended = [mine, role](EngineEnd end) {
        if (auto state = mine()) state->view_ended(role, end);
      };
      handlers.new_window = [mine](engine_abi::ICoreWebView2Environment* environment,
                                   engine_abi::ICoreWebView2NewWindowRequestedEventArgs* args,
                                   GestureLedger& gestures) {
        auto state = mine();
        return state && environment && state->popups.offer(environment, args, gestures);
      };
      if (role == Flow::Which::landing) {
        handlers.navigating = [mine](const std::string& address) {
          auto state = mine();
          if (!state) return false;
          const std::string on_its_way = state->site ? state->site.view->on_its_way() : "";
          const SiteViewSteps steps = state->flow.landing_navigates(address, on_its_way);
          state->run(steps);
          return steps.handled;
        };
        handlers.loaded = [mine] {
          if (auto state = mine()) state->run(state->flow.landing_loaded());
        };
      } else {
        handlers.committed = [mine](const std::string& address) {
          auto state = mine();
          if (!state) return;
          state->run(state->flow.site_committed(address));
          if (state->shown == state->site.view.get()) state->tell_page_shown();
        };
        handlers.lost = [mine](const std::string& address, const std::string& committed,
                               SiteFailure why) {
          if (auto state = mine()) state->run(state->flow.site_failed(address, committed, why));
        };
      }
      return handlers;
    }

    Held& held(Flow::Which which) { return which == Flow::Which::landing ? landing : site; }

    // The engine process of a view ended. The browser process takes every view with it (each is
    // told): the environment is made again, and views made meanwhile wait for it; one that keeps
    // ending is not started again and again.
    void view_ended(Flow::Which which, EngineEnd end) {
      const auto now = EngineEnds::Clock::now();
      if (end == EngineEnd::engine && !std::exchange(environment_dead, true)) {
        popups.close_all();  // their browser process has gone
        const bool give_up = browser_ends.record(now);
        const bool posted = tasks.post([weak = weak_from_this(), give_up] {
          auto state = weak.lock();
          if (!state) return;
          if (give_up)
            return state->fail(
                "the WebView2 Runtime's browser process ended three times within a minute");
          state->environment->renew();
        });
        if (!posted)
          return fail("cannot make the web view again: the message loop cannot be reached");
        if (give_up) return;
      }
      const std::string address = which == Flow::Which::site ? site.view->shown() : std::string();
      run(flow.engine_ended(which, Flow::EngineEnd::crashed, address, now));
    }

    void run(const SiteViewSteps& steps) {
      using Kind = SiteViewAction::Kind;
      for (const SiteViewAction& action : steps.actions) {
        switch (action.kind) {
          case Kind::wait_for_main_loop:
            wait_for_main_loop();
            break;
          case Kind::wait:
            wait(action.wait);
            break;
          case Kind::stop_waiting:
            ++wait_turn;
            timer.stop();
            break;
          case Kind::show_landing:
            show_landing(action.address);
            break;
          case Kind::prepare_site:
            site = make_view(Flow::Which::site);
            start_view(site);
            break;
          case Kind::load_site:
            if (site) site.view->open(action.address);
            break;
          case Kind::show_site:
            show(site.view.get());
            break;
          case Kind::hide_landing:
            if (landing) {
              landing.view->run_script(std::string(kRecordSuccessScript));
              landing.view->set_visible(false);
            }
            break;
          case Kind::drop_landing:
            retire(landing);
            break;
          case Kind::drop_site:
            retire(site);
            break;
          case Kind::record_success:
            last_success_ms = now_ms();
            write_record_file(record_file, last_success_ms);
            break;
          case Kind::tell_landing_online:
            if (landing) landing.view->run_script(std::string(kOnlineCheckScript));
            break;
          case Kind::log:
            std::fprintf(stderr, "yaofan-community: %s\n", action.address.c_str());
            break;
        }
      }
    }

    // Until the loop has handled what is queued before it: the window's creation and showing.
    void wait_for_main_loop() {
      const unsigned turn = ++wait_turn;
      const bool posted = tasks.post([weak = weak_from_this(), turn] {
        auto state = weak.lock();
        if (state && state->wait_turn == turn) state->run(state->flow.waited(/*main_loop=*/true));
      });
      if (!posted) run(flow.waited(/*main_loop=*/false));
    }

    void wait(std::chrono::milliseconds how_long) {
      ++wait_turn;
      const bool started = timer.start(how_long, [weak = weak_from_this()] {
        if (auto state = weak.lock()) state->run(state->flow.waited(/*main_loop=*/false));
      });
      if (!started) run(flow.waited(/*main_loop=*/false));
    }

    void show_landing(const std::string& address) {
      Held fresh = make_view(Flow::Which::landing);
      if (last_success_ms > 0) fresh.view->add_start_script(success_record_script(last_success_ms));
      fresh.view->open(address);
      Held old = std::exchange(landing, std::move(fresh));
      start_view(landing);
      show(landing.view.get());
      retire(old);
    }

    // Only the view shown is visible (and none while the window is minimised); it has the
    // keyboard when the window has.
    void show(View* view) {
      if (shown && shown != view) shown->set_visible(false);
      shown = view;
      tell_page_shown();
      if (!view) return;
      view->set_visible(window_visible);
      if (has_keyboard(host)) view->focus();
    }

    // The window learns which page it shows now (for its origin bar). A certificate that the
    // engine refuses gives its error page, which commits no page.
    void tell_page_shown() {
      if (!events.page_committed) return;
      const std::string address = shown ? shown->shown() : std::string();
      events.page_committed(address, address.starts_with("https://"));
    }

    // The view goes on a later turn of the loop: it may be raising the event being handled.
    void retire(Held& held) {
      if (!held) return;
      if (&held == &site) popups.close_all();  // their opener goes
      if (shown == held.view.get()) shown = nullptr;
      held.view->set_visible(false);
      auto view = std::shared_ptr<View>(std::move(held.view));
      held = {};
      if (!tasks.post([view]() mutable { view.reset(); }))
        std::fprintf(stderr,
                     "yaofan-community: a web view is closed at once: the message loop cannot be "
                     "reached\n");
    }

    HWND host;
    EngineViewEvents events;
    std::string site_origin;
    SiteViewFlow flow;
    ViewSetup view_setup;
    RECT bounds{};
    bool window_visible = true;
    std::optional<Rgb> background;
    LoopTasks tasks;
    LoopTimer timer;
    unsigned wait_turn = 0;  // a wait for the main loop counts only while it is the latest
    std::unique_ptr<EngineEnvironment> environment;
    bool environment_dead = false;  // its browser process ended; a new one is on its way
    EngineEnds browser_ends;
    std::unique_ptr<SiteReach> reach;
    unsigned views_made = 0;
    Held landing;                      // the landing page's view: shown, or unseen beneath the site
    Held site;                         // the site's view: prepared, loading, or shown
    View* shown = nullptr;             // landing's, site's or none yet
    PopupViews popups;                 // what the pages of the views open by script
    std::wstring record_file;          // where last_success_ms lasts from one launch to the next
    std::int64_t last_success_ms = 0;  // when the site last committed while no landing page saw it
  };

  std::shared_ptr<State> state_;
};

}  // namespace

Result<std::unique_ptr<EngineView>> start_webview2_view(
    const EngineLibrary& library, EngineLibraryReload reload, HWND host,
    const WindowDefinition& definition, const WebViewSetup& setup, DocumentRegistry& documents,
    UserPresses* presses, EngineViewEvents events) {
  auto views =
      std::make_unique<SiteViews>(host, definition, setup, documents, presses, std::move(events));
  // The portable core joins with '/'; the engine gets the folder in the system's own spelling.
  std::wstring profile = setup.profile_dir ? widen(*setup.profile_dir) : std::wstring();
  std::replace(profile.begin(), profile.end(), L'/', L'\\');
  if (auto started = views->start(library, std::move(reload), std::move(profile)); !started)
    return started.error();
  return std::unique_ptr<EngineView>(std::move(views));
}

}  // namespace yf::windows_layer
