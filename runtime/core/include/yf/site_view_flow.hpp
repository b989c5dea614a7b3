// Which of a window's two web views shows, and what each does, when the window's start page (the
// landing page) hands over to a remote site: the decisions, as states and events; the platform
// layer makes the views and timers and tells what happened to them.
//
// At launch the window first tries a connection to the site and makes no view: it waits until
// its main loop is free, then kConnectionWait. When the connection succeeds, a site view loads the
// site's root, and when its page commits within kSiteCommitWait the site shows and no landing view
// is ever made. When the connection fails, or either wait runs out, the landing page appears at
// once, on top of the site's view, which goes on loading beneath it and shows as soon as its page
// commits; the landing page then goes on unseen until it hands over. A hand-over from the landing
// page loads in the site's view, never in the landing view, which goes once the site's page has
// committed. A lost site (a network failure of the site's load) and an end of the engine process
// of the page shown bring a fresh landing view, as SiteRecovery says.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <yf/site_recovery.hpp>

namespace yf {

// One thing the platform does for the flow, in the order given.
struct SiteViewAction {
  enum class Kind {
    wait_for_main_loop,  // the launch's first wait: until the main loop is free
    wait,                // the next wait, of `wait` (replaces one that runs)
    stop_waiting,
    show_landing,  // a fresh landing view on top loads `address` and shows; the previous
                   // landing view goes
    prepare_site,  // a site view beneath, loading nothing yet
    load_site,     // the site view loads `address` (once it has its size)
    show_site,     // the site view shows
    hide_landing,  // the landing view goes on unseen; it records the success itself
    drop_landing,
    drop_site,
    record_success,       // no landing page saw the site: the next one is told
    tell_landing_online,  // the network is back: the landing page checks at once
    log,                  // `address` is a line for standard error
  };
  Kind kind;
  std::string address;
  std::chrono::milliseconds wait{0};

  bool operator==(const SiteViewAction&) const = default;
};

// What the flow decided for one event: the actions, and whether the event was taken over (the
// engine's own handling is then skipped: its error page, a navigation).
struct SiteViewSteps {
  std::vector<SiteViewAction> actions;
  bool handled = false;
};

class SiteViewFlow {
 public:
  // How long the launch waits with no view for the connection: a network that drops packets
  // delays the landing page by no more than this.
  static constexpr std::chrono::milliseconds kConnectionWait{60};
  // How long it then waits for the site's page to commit, with the window still empty. On two
  // cores of the reference machine a loopback site's page commits 0.23 to 0.27 s after the
  // connection, 0.29 to 0.32 s when the site answers 150 ms after accepting it and 0.55 to 0.59 s
  // after 400 ms; a landing page, once made, needs about 0.5 s to paint, so one made for a site
  // that commits before then is never seen and only costs its engine process. Within the bound a
  // site that answers within half a second shows with no landing page, and one that accepts the
  // connection but does not answer leaves the window empty for about 1.4 s at most.
  static constexpr std::chrono::milliseconds kSiteCommitWait{800};

  enum class Shown { nothing, landing, site };
  // Which view an event of the engine came from.
  enum class Which { landing, site, other };
  // by_the_window: a view it dropped, or one whose page it ended itself; over_ui_memory: ended by
  // the window, since the page grew the client's own process past its bound (UiMemoryGuard);
  // with_a_popup: ended by the window for a popup's page that shares the process and did not
  // respond, which takes this view's page with it.
  enum class EngineEnd { crashed, over_memory_limit, by_the_window, over_ui_memory, with_a_popup };

  // `start_address`: the landing page's full address; `site_origin`: the site it hands over to,
  // empty when the window keeps its one view on the start page.
  SiteViewFlow(std::string start_address, std::string site_origin);

  // The window is made. With a site, the platform also starts the connection to it.
  SiteViewSteps start();
  // The launch's wait is over (the main loop became free: `main_loop`; else the wait itself).
  SiteViewSteps waited(bool main_loop);
  // The connection to the site at launch succeeded or failed.
  SiteViewSteps site_reached(bool reached);
  // The landing page finished loading.
  SiteViewSteps landing_loaded();
  // The landing page navigates to `address`; `on_its_way` is what the site view loads or is about
  // to load ("" for nothing). Handled: the navigation is the site's and goes to the site view.
  SiteViewSteps landing_navigates(std::string_view address, std::string_view on_its_way);
  // A page of the site view committed at `address`.
  SiteViewSteps site_committed(std::string_view address);
  // A main-frame load of `address` in the site view failed for a network reason, or because the
  // engine refused the site's certificate (`why`); `committed` is the view's committed address
  // ("" before its first commit). Handled: no error page. A refused certificate is never
  // accepted: the landing page says so and retries, and hands over once the site answers with a
  // valid one.
  SiteViewSteps site_failed(std::string_view address, std::string_view committed, SiteFailure why);
  // The engine process of a view ended at `now`; `address` is the site view's address ("" for
  // another view or none).
  SiteViewSteps engine_ended(Which view, EngineEnd why, std::string_view address,
                             EngineEnds::Clock::time_point now);
  // The system reports the network available again.
  SiteViewSteps network_back();

  Shown shown() const { return shown_; }
  bool has_landing() const { return landing_; }
  bool has_site() const { return site_; }
  bool handed_over() const { return handed_over_; }

 private:
  void show_landing(SiteViewSteps& steps, std::string address, bool keep_site);
  void show_landing_now(SiteViewSteps& steps);
  void prepare_site(SiteViewSteps& steps);
  void reveal_site(SiteViewSteps& steps);
  void drop_landing(SiteViewSteps& steps);
  void drop_site(SiteViewSteps& steps);
  void stop_waiting(SiteViewSteps& steps);
  void wait(SiteViewSteps& steps, std::chrono::milliseconds how_long);

  std::string start_address_;
  std::string site_origin_;
  Shown shown_ = Shown::nothing;
  bool landing_ = false;      // a landing view exists: shown, or unseen beneath the site
  bool site_ = false;         // a site view exists: prepared, loading, or shown
  bool handed_over_ = false;  // the landing page has asked for the site in the site view
  bool waiting_ = false;      // a launch wait runs
  SiteRecovery recovery_;     // failures in a row, engine ends, where the landing page returns
};

}  // namespace yf
