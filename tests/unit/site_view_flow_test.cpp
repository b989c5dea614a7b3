/*
 * Plays the events of a window through SiteViewFlow and checks the actions it answers with, with
 * no real view involved. The launch tries the site unseen; the landing page shows when that fails
 * or takes too long, and its navigation to the site is handed over to the site's own view. The
 * table test replays a series of events and compares the steps of one last event, while two
 * smaller tests cover a window without a site and repeated engine ends. The flow keeps state
 * between calls, so the order of events decides the outcome.
 */
#include <yf/site_view_flow.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <yf/site_return.hpp>

namespace yf {
namespace {

using namespace std::chrono_literals;
using Kind = SiteViewAction::Kind;
using Shown = SiteViewFlow::Shown;
using Which = SiteViewFlow::Which;
using EngineEnd = SiteViewFlow::EngineEnd;

constexpr char kStart[] = "yfapp://localhost/index.html";
constexpr char kSite[] = "https://bbs.example.test";
constexpr char kRoot[] = "https://bbs.example.test/";
constexpr char kTopic[] = "https://bbs.example.test/t/7";

// What happened to the window, as its platform layer reports it.
struct Event {
  enum Type {
    start,
    main_loop_free,
    wait_over,
    reached,
    refused,
    landing_loaded,
    navigates,
    committed,
    failed,
    ended,
    network_back,
  } type;
  // The page navigated to, committed or failed, or the one a view was on when its process ended.
  // Events that concern no page leave it empty.
  std::string address = {};
  std::string other = {};  // navigates: on its way; failed: committed
  Which which = Which::other;
  // This and which are read for ended alone; for other events the defaults have no effect.
  EngineEnd why = EngineEnd::crashed;
  // Read for failed alone. The default lets failed() describe a plain network failure without
  // naming it.
  SiteFailure failure = SiteFailure::network;
};

// An empty on_its_way says that the site's view has no load under way. When it equals the address,
// the flow takes over the navigation but must not start the same load twice.
Event navigates(std::string address, std::string on_its_way = {}) {
  return {Event::navigates, std::move(address), std::move(on_its_way)};
}
Event committed(std::string address) {
  return {Event::committed, std::move(address)};
}
// An empty shown means that the site's view had not committed any page when the load failed, as in
// a launch or a first hand-over.
Event failed(std::string address, std::string shown) {
  return {Event::failed, std::move(address), std::move(shown)};
}
// The fields are set by position, so which and why have to be filled in to reach failure; apply()
// does not read them for this event.
Event certificate_refused(std::string address, std::string shown) {
  return {Event::failed, std::move(address), std::move(shown),
          Which::other,  EngineEnd::crashed, SiteFailure::certificate_refused};
}
Event ended(Which which, EngineEnd why = EngineEnd::crashed, std::string address = {}) {
  return {Event::ended, std::move(address), {}, which, why};
}

// Turns one event into the matching call on the flow and returns its steps. The time goes to
// engine_ended alone, so callers may pass any value with other events.
SiteViewSteps apply(SiteViewFlow& flow, const Event& event, EngineEnds::Clock::time_point now) {
  switch (event.type) {
    case Event::start:
      return flow.start();
    case Event::main_loop_free:
      // Both waits end in the same method: true says that the main loop became free, false that
      // the time asked for by a wait action ran out.
      return flow.waited(true);
    case Event::wait_over:
      return flow.waited(false);
    case Event::reached:
      return flow.site_reached(true);
    case Event::refused:
      return flow.site_reached(false);
    case Event::landing_loaded:
      return flow.landing_loaded();
    case Event::navigates:
      return flow.landing_navigates(event.address, event.other);
    case Event::committed:
      return flow.site_committed(event.address);
    case Event::failed:
      return flow.site_failed(event.address, event.other, event.failure);
    case Event::ended:
      return flow.engine_ended(event.which, event.why, event.address, now);
    case Event::network_back:
      return flow.network_back();
  }
  // Each type above returns from its own case, so this is reached only by a value outside the
  // enum. Leaving out a default label lets a compiler that checks switches point out a type added
  // without a case.
  return {};
}

// Builds an expected action that carries no waiting time, which suits the kinds other than wait.
SiteViewAction a(Kind kind, std::string address = {}) {
  return {kind, std::move(address), {}};
}
SiteViewAction wait(std::chrono::milliseconds how_long) {
  return {Kind::wait, {}, how_long};
}

// Makes a failed comparison readable. An action prints as the number of its kind, then address and
// milliseconds: a wait of 60ms ends in "(,60) ".
std::string describe(const std::vector<SiteViewAction>& actions) {
  std::string text;
  for (const auto& action : actions)
    text += std::to_string(static_cast<int>(action.kind)) + "(" + action.address + "," +
            std::to_string(action.wait.count()) + ") ";
  return text;
}

// Leaves the flow in its first short wait of 60ms, with the connection not answered yet and no
// view shown.
const std::vector<Event> kLaunch = {{Event::start}, {Event::main_loop_free}};
// The connection answers and the root commits before the 800ms wait runs out, so the site shows
// and no landing page was ever made.
const std::vector<Event> kSiteInTime = {
    {Event::start}, {Event::main_loop_free}, {Event::reached}, committed(kRoot)};
// The refused connection brings up the landing page, and its having loaded gets a site view ready.
// That view is still empty, so a hand-over from here needs load_site but no prepare_site.
const std::vector<Event> kLandingFirst = {
    {Event::start}, {Event::main_loop_free}, {Event::refused}, {Event::landing_loaded}};
// Here wait_over ends the longer wait that followed the connection. The landing page is shown
// while the launch's load of the root is still under way beneath it, so a later commit or failure
// of that load meets a visible landing page.
const std::vector<Event> kSiteLate = {
    {Event::start}, {Event::main_loop_free}, {Event::reached}, {Event::wait_over}};

// Takes the first list by value, so the shared sequences above stay as they are and can be
// extended by many cases.
std::vector<Event> then(std::vector<Event> events, std::vector<Event> more) {
  events.insert(events.end(), more.begin(), more.end());
  return events;
}

struct Case {
  const char* name;
  // These events only bring the flow into the state under test; the steps they produce are thrown
  // away.
  std::vector<Event> before;
  Event last;
  // Compared as a whole and in order. A site lost after it was shown, for example, must give
  // show_landing before drop_site, while a failing launch load gives drop_site first.
  std::vector<SiteViewAction> actions;  // of the last event
  // What the user sees after the last event. It can stay landing even though the site's view has
  // just been told to load.
  Shown shown;
  // True when the flow takes the navigation or the failure over from the view. It stays false for
  // a navigation off the site, which the landing page then carries out itself, and for events
  // where there is nothing to take over.
  bool handled = false;
};

// The same event can call for different steps. When failed(kRoot, "") follows the connection at
// launch, the plain start page appears, with no count and no return address. After the landing
// page has handed over kRoot, the same failure leads to lost_root, whose query ends in failed=1,
// because now a page was asked for that the user should get back to.
TEST(SiteViewFlow, DecidesEachEventByItsState) {
  // The count is 1 because each case that expects these addresses loses the site for the first
  // time.
  const std::string lost_topic = landing_address_for_lost_site(kStart, kTopic, 1);
  const std::string lost_root = landing_address_for_lost_site(kStart, kRoot, 1);
  // An ended process is not counted as a failure to reach the site: this address says failed=0,
  // and the false leaves out crashed=1. It holds even after an earlier failed hand-over, as the
  // case of a view handed over to but not shown yet demonstrates.
  const std::string back_to_topic = landing_address_after_engine_end(kStart, kTopic, false);
  // Carries cert=1 but no return address. It is expected both when no landing page shows yet and
  // when one already does; in the second case the page must be loaded afresh, since the one on
  // screen was not told of the certificate. A plain network failure beneath a visible landing page
  // leaves that page alone.
  const std::string refused_at_launch =
      landing_address_for_failed_launch(kStart, SiteFailure::certificate_refused);
  // Logged when the process of the view on screen ends, or of a site view the landing page has
  // handed over to. An unseen landing page or an unseen launch load ends without a line in the
  // log.
  const std::string crash_line =
      "the engine process of the page shown ended (crashed): the landing page again";
  // The cases follow the life of a window: launch, hand-over, loss of the site, end of a process.
  // For an ended process, which and the view on screen decide together: the landing view is merely
  // dropped while the site shows, but replaced by a fresh page when it is the one the user sees.
  // An end caused by the window itself, or one of a view that is neither, must give no actions, or
  // the flow would answer to its own clean-up.
  const Case cases[] = {
      // Launch: no view until the connection answers or its wait runs out.
      {"the launch waits for a free main loop first",
       {},
       {Event::start},
       {a(Kind::wait_for_main_loop)},
       Shown::nothing},
      {"then for the connection, briefly",
       {{Event::start}},
       {Event::main_loop_free},
       {wait(60ms)},
       Shown::nothing},
      {"a connection loads the site's root unseen, with a longer wait",
       kLaunch,
       {Event::reached},
       {a(Kind::prepare_site), a(Kind::load_site, kRoot), wait(800ms)},
       Shown::nothing},
      {"the site committing in time shows with no landing page ever made",
       then(kLaunch, {{Event::reached}}),
       committed(kRoot),
       {a(Kind::stop_waiting), a(Kind::show_site), a(Kind::record_success)},
       Shown::site},
      {"a refused connection: the landing page at once",
       kLaunch,
       {Event::refused},
       {a(Kind::stop_waiting), a(Kind::show_landing, kStart)},
       Shown::landing},
      {"a hanging connection: the landing page when the wait runs out",
       kLaunch,
       {Event::wait_over},
       {a(Kind::show_landing, kStart)},
       Shown::landing},
      {"a site slow to commit: the landing page on top, the site's load goes on beneath",
       then(kLaunch, {{Event::reached}}),
       {Event::wait_over},
       {a(Kind::show_landing, kStart)},
       Shown::landing},
      {"a connection after the landing page showed still loads the site beneath",
       then(kLaunch, {{Event::wait_over}}),
       {Event::reached},
       {a(Kind::prepare_site), a(Kind::load_site, kRoot)},
       Shown::landing},
      {"the late site shows as it commits; the landing page goes on unseen",
       kSiteLate,
       committed(kRoot),
       {a(Kind::show_site), a(Kind::hide_landing)},
       Shown::site},
      {"the unseen landing page's own hand-over ends it; the site stays where the user is",
       then(kSiteLate, {committed(kRoot)}),
       navigates(kTopic),
       {a(Kind::drop_landing)},
       Shown::site,
       true},

      // The landing page's hand-over goes to the site's view.
      {"a landing page that has loaded gets a site view ready",
       then(kLaunch, {{Event::refused}}),
       {Event::landing_loaded},
       {a(Kind::prepare_site)},
       Shown::landing},
      {"the hand-over loads in the site view",
       kLandingFirst,
       navigates(kTopic),
       {a(Kind::load_site, kTopic)},
       Shown::landing,
       true},
      {"a hand-over with no site view makes one",
       then(kLaunch, {{Event::refused}}),
       navigates(kTopic),
       {a(Kind::prepare_site), a(Kind::load_site, kTopic)},
       Shown::landing,
       true},
      {"a hand-over to the address on its way loads nothing again",
       kSiteLate,
       navigates(kRoot, kRoot),
       {},
       Shown::landing,
       true},
      {"a navigation off the site stays the landing page's",
       kLandingFirst,
       navigates("https://bbs.example.test.evil.test/"),
       {},
       Shown::landing,
       false},
      {"the handed-over page commits: the landing view goes",
       then(kLandingFirst, {navigates(kTopic)}),
       committed(kTopic),
       {a(Kind::show_site), a(Kind::drop_landing)},
       Shown::site},
      {"a connection answering after the hand-over changes nothing",
       then(kLaunch, {{Event::wait_over}, {Event::landing_loaded}, navigates(kTopic)}),
       {Event::reached},
       {},
       Shown::landing},

      // The site lost.
      {"the launch's load failing: the landing page, which finds out for itself",
       then(kLaunch, {{Event::reached}}),
       failed(kRoot, ""),
       {a(Kind::drop_site), a(Kind::stop_waiting), a(Kind::show_landing, kStart)},
       Shown::landing,
       true},
      {"the launch's load failing beneath the landing page: the site view only goes",
       kSiteLate,
       failed(kRoot, ""),
       {a(Kind::drop_site)},
       Shown::landing,
       true},
      {"the site lost while it shows: a landing page that returns to the address",
       kSiteInTime,
       failed(kTopic, kRoot),
       {a(Kind::show_landing, lost_topic), a(Kind::drop_site)},
       Shown::landing,
       true},
      {"the hand-over failing: the landing page again with the count",
       then(kLandingFirst, {navigates(kRoot)}),
       failed(kRoot, ""),
       {a(Kind::show_landing, lost_root), a(Kind::drop_site)},
       Shown::landing,
       true},
      {"the launch's load refused on the certificate: a landing page told so",
       then(kLaunch, {{Event::reached}}),
       certificate_refused(kRoot, ""),
       {a(Kind::drop_site), a(Kind::stop_waiting), a(Kind::show_landing, refused_at_launch)},
       Shown::landing,
       true},
      {"the same beneath a landing page: a fresh one told so takes its place",
       kSiteLate,
       certificate_refused(kRoot, ""),
       {a(Kind::drop_site), a(Kind::show_landing, refused_at_launch)},
       Shown::landing,
       true},
      {"the hand-over refused on the certificate: the landing page with the count, told so",
       then(kLandingFirst, {navigates(kRoot)}),
       certificate_refused(kRoot, ""),
       {a(Kind::show_landing,
          landing_address_for_lost_site(kStart, kRoot, 1, SiteFailure::certificate_refused)),
        a(Kind::drop_site)},
       Shown::landing,
       true},
      {"a certificate refused while the site shows: back to the address, told so",
       kSiteInTime,
       certificate_refused(kTopic, kRoot),
       {a(Kind::show_landing,
          landing_address_for_lost_site(kStart, kTopic, 1, SiteFailure::certificate_refused)),
        a(Kind::drop_site)},
       Shown::landing,
       true},
      {"the landing page told so hands over again: the site's view loads it",
       then(kLaunch, {{Event::reached}, certificate_refused(kRoot, ""), {Event::landing_loaded}}),
       navigates(kRoot),
       {a(Kind::load_site, kRoot)},
       Shown::landing,
       true},
      {"a connection after the site was lost loads nothing",
       then(kLaunch, {{Event::wait_over},
                      {Event::landing_loaded},
                      navigates(kRoot),
                      failed(kRoot, ""),
                      {Event::landing_loaded}}),
       {Event::reached},
       {},
       Shown::landing},
      {"the network back while the landing page shows: it checks at once",
       kLandingFirst,
       {Event::network_back},
       {a(Kind::tell_landing_online)},
       Shown::landing},
      {"the network back while the site shows: nothing",
       kSiteInTime,
       {Event::network_back},
       {},
       Shown::site},

      // The engine's process ends.
      {"the site's process ends while it shows: back to its address",
       then(kSiteInTime, {committed(kTopic)}),
       ended(Which::site, EngineEnd::crashed, kTopic),
       {a(Kind::log, crash_line), a(Kind::show_landing, back_to_topic), a(Kind::drop_site)},
       Shown::landing},
      {"over the memory limit: the same, said so",
       kSiteInTime,
       ended(Which::site, EngineEnd::over_memory_limit, kRoot),
       {a(Kind::log,
          "the engine process of the page shown ended (over its memory limit): the "
          "landing page again"),
        a(Kind::show_landing, landing_address_after_engine_end(kStart, kRoot, false)),
        a(Kind::drop_site)},
       Shown::landing},
      {"ended by the window for the client's memory: the same, said so",
       then(kSiteInTime, {committed(kTopic)}),
       ended(Which::site, EngineEnd::over_ui_memory, kTopic),
       {a(Kind::log,
          "the engine process of the page shown ended (by the client: its page grew the client's "
          "own memory): the landing page again"),
        a(Kind::show_landing, back_to_topic), a(Kind::drop_site)},
       Shown::landing},
      {"ended with a popup's page that did not respond: back to its address, said so",
       then(kSiteInTime, {committed(kTopic)}),
       ended(Which::site, EngineEnd::with_a_popup, kTopic),
       {a(Kind::log,
          "the engine process of the page shown ended (by the client, with the popup window's "
          "page that shared it and did not respond): the landing page again"),
        a(Kind::show_landing, back_to_topic), a(Kind::drop_site)},
       Shown::landing},
      {"a view the window dropped itself: nothing",
       kSiteInTime,
       ended(Which::site, EngineEnd::by_the_window, kRoot),
       {},
       Shown::site},
      {"the site's unseen launch load: the landing page, which finds out for itself",
       then(kLaunch, {{Event::reached}}),
       ended(Which::site, EngineEnd::crashed, kRoot),
       {a(Kind::drop_site), a(Kind::stop_waiting), a(Kind::show_landing, kStart)},
       Shown::landing},
      {"the unseen landing page beneath the site: it only goes",
       then(kSiteLate, {committed(kRoot)}),
       ended(Which::landing),
       {a(Kind::drop_landing)},
       Shown::site},
      {"the landing page shown: a fresh one returning to the site's root",
       kLandingFirst,
       ended(Which::landing),
       {a(Kind::log, crash_line),
        a(Kind::show_landing, landing_address_after_engine_end(kStart, kRoot, false)),
        a(Kind::drop_site)},
       Shown::landing},
      {"the site's view handed over to but not shown yet: back to where the landing page went",
       then(kLandingFirst,
            {navigates(kTopic), failed(kTopic, ""), {Event::landing_loaded}, navigates(kTopic)}),
       ended(Which::site, EngineEnd::crashed, kTopic),
       {a(Kind::log, crash_line), a(Kind::show_landing, back_to_topic), a(Kind::drop_site)},
       Shown::landing},
      {"a view that is neither: nothing", kSiteInTime, ended(Which::other), {}, Shown::site},
  };
  // All events of a case carry this one instant. No case ends a process more than once, so none
  // comes near the three ends that make a loop.
  const auto now = EngineEnds::Clock::time_point{} + 1h;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh flow for each case keeps views, failure counts and recorded ends from leaking into
    // the next.
    SiteViewFlow flow(kStart, kSite);
    for (const auto& event : c.before) apply(flow, event, now);
    // The steps must be taken before shown() is read below, because this call is what moves the
    // flow to its new state.
    const SiteViewSteps steps = apply(flow, c.last, now);
    EXPECT_EQ(steps.actions, c.actions) << describe(steps.actions);
    EXPECT_EQ(steps.handled, c.handled);
    EXPECT_EQ(flow.shown(), c.shown);
  }
}

TEST(SiteViewFlow, WithoutASiteKeepsItsOneViewOnTheStartPage) {
  SiteViewFlow flow(kStart, "");
  // With no site there is no connection to wait for, so the start page shows at once instead of
  // after wait_for_main_loop.
  EXPECT_EQ(flow.start().actions, std::vector{a(Kind::show_landing, kStart)});
  // With a site, this event would ask for prepare_site; here there is nothing to prepare a second
  // view for.
  EXPECT_TRUE(flow.landing_loaded().actions.empty());
  // An address that belongs to the site in the other tests is an ordinary one here, so the
  // navigation is left to the view that began it.
  const SiteViewSteps away = flow.landing_navigates(kRoot, "");
  EXPECT_FALSE(away.handled);
  EXPECT_TRUE(away.actions.empty());
  const auto now = EngineEnds::Clock::time_point{} + 1h;
  // The page comes back under its plain address: there is no site to return to, hence no return or
  // failed parameter, and no site view to drop.
  EXPECT_EQ(flow.engine_ended(Which::landing, EngineEnd::crashed, "", now).actions,
            (std::vector{a(Kind::log,
                           "the engine process of the page shown ended (crashed): the "
                           "landing page again"),
                         a(Kind::show_landing, kStart)}));
}

TEST(SiteViewFlow, TheThirdEngineEndWithinAMinuteStays) {
  SiteViewFlow flow(kStart, kSite);
  // None of these events reads the time, so a default time point will do. They leave the site on
  // screen, ready for the first end.
  for (const auto& event : kSiteInTime) apply(flow, event, {});
  const auto start = EngineEnds::Clock::time_point{} + 1h;
  std::vector<SiteViewAction> third;
  // The ends fall 0, 10 and 20 seconds after start, well within a minute. The first needs no
  // replay, since the site already shows.
  for (int end = 0; end < 3; ++end) {
    // Each fresh landing page hands over again and the site shows before its process ends.
    if (end > 0)
      for (const auto& event : {Event{Event::landing_loaded}, navigates(kTopic), committed(kTopic)})
        apply(flow, event, start);
    // Overwritten in each round, so that after the loop it holds the actions of the third end
    // alone.
    third = flow.engine_ended(Which::site, EngineEnd::crashed, kTopic, start + end * 10s).actions;
  }
  // Two things mark the loop: the longer log line, and the true that adds crashed=1 to the
  // address. The site's view is dropped as after a single end.
  EXPECT_EQ(
      third,
      (std::vector{a(Kind::log,
                     "the engine process of the page shown ended (crashed): the "
                     "landing page again, which stays: it is the third end "
                     "within a minute"),
                   a(Kind::show_landing, landing_address_after_engine_end(kStart, kTopic, true)),
                   a(Kind::drop_site)}));
}

}  // namespace
}  // namespace yf
