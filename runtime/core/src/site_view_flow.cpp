#include <yf/site_view_flow.hpp>

#include <utility>

#include <yf/url.hpp>

namespace yf {
namespace {

using Kind = SiteViewAction::Kind;

SiteViewAction act(Kind kind, std::string address = {}) {
  return {kind, std::move(address), {}};
}

}  // namespace

SiteViewFlow::SiteViewFlow(std::string start_address, std::string site_origin)
    : start_address_(std::move(start_address)),
      site_origin_(std::move(site_origin)),
      recovery_(start_address_, site_origin_) {}

SiteViewSteps SiteViewFlow::start() {
  SiteViewSteps steps;
  if (site_origin_.empty()) {
    show_landing(steps, start_address_, /*keep_site=*/false);
    return steps;
  }
  // The bound counts from the moment the main loop is free: until then neither the connection's
  // answer nor a landing view could be handled.
  waiting_ = true;
  steps.actions.push_back(act(Kind::wait_for_main_loop));
  return steps;
}

SiteViewSteps SiteViewFlow::waited(bool main_loop) {
  SiteViewSteps steps;
  if (!waiting_) return steps;
  waiting_ = false;
  if (main_loop)
    wait(steps, kConnectionWait);
  else
    show_landing_now(steps);
  return steps;
}

SiteViewSteps SiteViewFlow::site_reached(bool reached) {
  SiteViewSteps steps;
  // Not reached: the landing page at once; it finds out for itself and tells the user.
  if (!reached) {
    show_landing_now(steps);
    return steps;
  }
  // The landing page was quicker: it has handed over, or the site was lost since.
  if (handed_over_ || recovery_.failures() > 0) return steps;
  if (!site_) prepare_site(steps);
  steps.actions.push_back(act(Kind::load_site, site_origin_ + "/"));
  if (shown_ == Shown::nothing) wait(steps, kSiteCommitWait);
  return steps;
}

SiteViewSteps SiteViewFlow::landing_loaded() {
  SiteViewSteps steps;
  // Ready before the landing page's probe answers, without competing with its first paint.
  if (!site_origin_.empty() && !site_) prepare_site(steps);
  return steps;
}

SiteViewSteps SiteViewFlow::landing_navigates(std::string_view address,
                                              std::string_view on_its_way) {
  SiteViewSteps steps;
  if (site_origin_.empty() || !is_on_origin(address, site_origin_)) return steps;
  steps.handled = true;
  // The site shows already (its load at launch committed first, and the success was recorded
  // then): it stays where the user is, and the unseen landing page goes.
  if (site_ && shown_ == Shown::site) {
    drop_landing(steps);
    return steps;
  }
  if (!site_) {
    prepare_site(steps);
    on_its_way = {};
  }
  handed_over_ = true;
  // Already on its way: at launch, or by an earlier hand-over (a pending retry).
  if (on_its_way != address) steps.actions.push_back(act(Kind::load_site, std::string(address)));
  return steps;
}

SiteViewSteps SiteViewFlow::site_committed(std::string_view address) {
  SiteViewSteps steps;
  if (!site_) return steps;
  recovery_.committed(address);
  reveal_site(steps);
  return steps;
}

SiteViewSteps SiteViewFlow::site_failed(std::string_view address, std::string_view committed,
                                        SiteFailure why) {
  SiteViewSteps steps;
  if (!site_) return steps;
  if (shown_ != Shown::site && !handed_over_) {
    drop_site(steps);
    if (why == SiteFailure::certificate_refused) {
      // The landing page's probes cannot see why: a fresh one that is told, even in place of one
      // already shown.
      show_landing(steps, landing_address_for_failed_launch(start_address_, why),
                   /*keep_site=*/false);
    } else {
      // The load at launch: the landing page finds out for itself and tells the user.
      show_landing_now(steps);
    }
    steps.handled = true;
    return steps;
  }
  auto landing = recovery_.after_network_failure(address, committed, why);
  if (!landing) return steps;
  show_landing(steps, std::move(*landing), /*keep_site=*/false);
  steps.handled = true;  // no error page
  return steps;
}

SiteViewSteps SiteViewFlow::engine_ended(Which view, EngineEnd why, std::string_view address,
                                         EngineEnds::Clock::time_point now) {
  SiteViewSteps steps;
  // Ended on purpose by the window itself (a view it dropped).
  if (why == EngineEnd::by_the_window) return steps;
  const bool shown = (view == Which::landing && shown_ == Shown::landing) ||
                     (view == Which::site && shown_ == Shown::site);
  // The site's view loading unseen at launch: the landing page, which finds out for itself.
  if (!shown && view == Which::site && site_ && !handed_over_) {
    drop_site(steps);
    show_landing_now(steps);
    return steps;
  }
  // The landing page going on unseen beneath the site: nothing to show again.
  if (!shown && view == Which::landing && landing_) {
    drop_landing(steps);
    return steps;
  }
  if (!shown && !(view == Which::site && site_)) return steps;
  const EngineEndLanding landing =
      recovery_.after_engine_end(view == Which::site ? address : std::string_view(), now);
  const std::string_view how =
      why == EngineEnd::over_memory_limit ? "over its memory limit"
      : why == EngineEnd::over_ui_memory  ? "by the client: its page grew the client's own memory"
      : why == EngineEnd::with_a_popup
          ? "by the client, with the popup window's page that shared it and did not respond"
          : "crashed";
  steps.actions.push_back(act(Kind::log, engine_end_report(how, landing)));
  show_landing(steps, landing.address, /*keep_site=*/false);
  return steps;
}

SiteViewSteps SiteViewFlow::network_back() {
  SiteViewSteps steps;
  if (landing_ && shown_ == Shown::landing) steps.actions.push_back(act(Kind::tell_landing_online));
  return steps;
}

void SiteViewFlow::show_landing(SiteViewSteps& steps, std::string address, bool keep_site) {
  stop_waiting(steps);
  steps.actions.push_back(act(Kind::show_landing, std::move(address)));
  landing_ = true;
  shown_ = Shown::landing;
  if (!keep_site) drop_site(steps);
}

void SiteViewFlow::show_landing_now(SiteViewSteps& steps) {
  stop_waiting(steps);
  if (landing_ || shown_ != Shown::nothing) return;
  // The site's view, if any, goes on loading beneath the landing page.
  show_landing(steps, start_address_, /*keep_site=*/true);
}

void SiteViewFlow::prepare_site(SiteViewSteps& steps) {
  handed_over_ = false;
  site_ = true;
  steps.actions.push_back(act(Kind::prepare_site));
}

void SiteViewFlow::reveal_site(SiteViewSteps& steps) {
  if (shown_ == Shown::site) return;
  stop_waiting(steps);
  shown_ = Shown::site;
  steps.actions.push_back(act(Kind::show_site));
  if (handed_over_) {
    drop_landing(steps);
  } else if (!landing_) {
    // No landing page was made: the record goes to the next one this window makes.
    steps.actions.push_back(act(Kind::record_success));
  } else {
    // The site answered before the landing page's own check did: the page records the success
    // now, goes on unseen and goes away when it hands over.
    steps.actions.push_back(act(Kind::hide_landing));
  }
}

void SiteViewFlow::drop_landing(SiteViewSteps& steps) {
  if (!landing_) return;
  landing_ = false;
  if (shown_ == Shown::landing) shown_ = Shown::nothing;
  steps.actions.push_back(act(Kind::drop_landing));
}

void SiteViewFlow::drop_site(SiteViewSteps& steps) {
  if (!site_) return;
  site_ = false;
  if (shown_ == Shown::site) shown_ = Shown::nothing;
  steps.actions.push_back(act(Kind::drop_site));
}

void SiteViewFlow::stop_waiting(SiteViewSteps& steps) {
  if (!std::exchange(waiting_, false)) return;
  steps.actions.push_back(act(Kind::stop_waiting));
}

void SiteViewFlow::wait(SiteViewSteps& steps, std::chrono::milliseconds how_long) {
  waiting_ = true;
  steps.actions.push_back({Kind::wait, {}, how_long});
}

}  // namespace yf
