/*
 * Feeds three kinds of event into one policy object: the engine's responsiveness signal, a
 * one-shot timer and the user's answer. Each asks the policy for an action, and act() carries it
 * out and then sets the timer anew from what the policy says. Two members hold the state between
 * events, the id of the running timer and the dialog on screen; each is cleared before or as its
 * object goes, so neither is removed twice.
 */
#include "web/unresponsive_watch.hpp"

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>

namespace yf::linux_layer {
namespace {

using Action = UnresponsivePage::Action;

// GTK's own response ids are negative, so these cannot clash with the one sent when the dialog is
// closed by Escape or its window button. on_answer compares with kReload alone, so closing counts
// as waiting.
enum Answer : gint { kWait = 1, kReload = 2 };

UnresponsivePage::Clock::time_point now() {
  return UnresponsivePage::Clock::now();
}

}  // namespace

UnresponsiveWatch::UnresponsiveWatch(WebKitWebView* view, std::function<void()> end_process)
    : view_(view), end_process_(std::move(end_process)) {
  handlers_.connect(view, "notify::is-web-process-responsive", G_CALLBACK(on_responsiveness), this);
  // This handler works from the widget alone, so it is given no pointer to the watch.
  handlers_.connect(view, "destroy", G_CALLBACK(on_view_destroyed), nullptr);
}

UnresponsiveWatch::~UnresponsiveWatch() {
  // The timer holds a bare pointer to this object and must not fire after it.
  if (check_) g_source_remove(check_);
  withdraw();
}

void UnresponsiveWatch::on_responsiveness(GObject*, GParamSpec*, gpointer self) {
  auto* watch = static_cast<UnresponsiveWatch*>(self);
  if (webkit_web_view_get_is_web_process_responsive(watch->view_))
    watch->act(watch->policy_.responsive());
  else
    watch->act(watch->policy_.unresponsive(now()));
}

gboolean UnresponsiveWatch::on_check(gpointer self) {
  auto* watch = static_cast<UnresponsiveWatch*>(self);
  // The source ends when this call returns. Its id is cleared before act(), which may store a new
  // timer's id here; a stale id would later be handed to g_source_remove.
  watch->check_ = 0;
  // The process may have recovered since the timer was set; then nothing is asked and no new timer
  // starts.
  if (!webkit_web_view_get_is_web_process_responsive(watch->view_))
    watch->act(watch->policy_.unresponsive(now()));
  return G_SOURCE_REMOVE;
}

void UnresponsiveWatch::act(Action action) {
  switch (action) {
    case Action::ask:
      ask();
      break;
    case Action::withdraw:
      withdraw();
      break;
    case Action::end_page:
      std::fprintf(stderr,
                   "yaofan-community: the page did not respond and the user chose to load it "
                   "again: its engine process is ended\n");
      // The stuck process goes first, so that the reload does not depend on it.
      end_process_();
      webkit_web_view_reload(view_);
      break;
    case Action::none:
      break;
  }
  // Runs after every action, none included, because the event may have changed when the policy
  // wants the next look.
  schedule_check();
}

void UnresponsiveWatch::schedule_check() {
  // At most one timer runs: the old one is removed even when no new one follows.
  if (check_) g_source_remove(std::exchange(check_, 0));
  const auto wait = policy_.check_again_in(now());
  if (!wait) return;
  // Rounded up, plus one, so that the timer does not fire before the wait is over: 1499.2 ms left
  // gives 1500, then a timer of 1501 ms.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*wait).count();
  check_ = g_timeout_add(static_cast<guint>(ms) + 1, on_check, this);
}

void UnresponsiveWatch::ask() {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view_));
  const std::string title(UnresponsivePage::kQuestionTitle);
  const std::string text(UnresponsivePage::kQuestionText);
  // The underscore marks the access key: Alt+W waits, Alt+R reloads.
  const std::string wait = std::string(UnresponsivePage::kWaitLabel) + "(_W)";
  const std::string reload = std::string(UnresponsivePage::kReloadLabel) + "(_R)";
  question_ = gtk_message_dialog_new(GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr,
                                     GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_WARNING,
                                     GTK_BUTTONS_NONE, "%s", title.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(question_),
                                           "这个页面已经有一段时间没有响应了。可以等它恢复，也可以"
                                           "重新加载页面（页面上还没保存的内容会丢失）。");
  gtk_dialog_add_buttons(GTK_DIALOG(question_), wait.c_str(), kWait, reload.c_str(), kReload,
                         nullptr);
  // Enter picks waiting, the choice that loses nothing on the page.
  gtk_dialog_set_default_response(GTK_DIALOG(question_), kWait);
  gtk_window_set_modal(GTK_WINDOW(question_), TRUE);
  handlers_.connect(question_, "response", G_CALLBACK(on_answer), this);
  // The question goes with the window it was asked in (GTK_DIALOG_DESTROY_WITH_PARENT), maybe
  // before this watch does, which must then not destroy it again.
  handlers_.connect(question_, "destroy", G_CALLBACK(on_question_gone), this);
  gtk_widget_show_all(question_);
}

void UnresponsiveWatch::withdraw() {
  // question_ is emptied before the destroy, whose signal runs on_question_gone at once; that then
  // finds nothing to clear.
  if (question_) gtk_widget_destroy(std::exchange(question_, nullptr));
}

void UnresponsiveWatch::on_question_gone(GtkWidget* question, gpointer self) {
  auto* watch = static_cast<UnresponsiveWatch*>(self);
  // The comparison keeps the end of an older dialog from clearing the pointer to a newer one.
  if (watch->question_ == question) watch->question_ = nullptr;
}

void UnresponsiveWatch::on_answer(GtkDialog*, gint response, gpointer self) {
  auto* watch = static_cast<UnresponsiveWatch*>(self);
  // Closed before the policy hears the answer, so that act() starts with no question on screen.
  watch->withdraw();
  watch->act(watch->policy_.answered(response == kReload, now()));
}

// Only a process that does not respond: a responsive one ends by itself when its views go, and a
// popup shares its opener's process, which must live on when the popup closes.
void UnresponsiveWatch::on_view_destroyed(GtkWidget* view, gpointer) {
  if (!webkit_web_view_get_is_web_process_responsive(WEBKIT_WEB_VIEW(view)))
    webkit_web_view_terminate_web_process(WEBKIT_WEB_VIEW(view));
}

}  // namespace yf::linux_layer
