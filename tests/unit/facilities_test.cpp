// The dialog, notification and opener facilities behind the client's real permission set, on fake
// platform services: what reaches the services, the argument errors, and the opener's scope.
#include <gtest/gtest.h>

#include <optional>

#include <yf/bounded_text.hpp>
#include <yf/command_dispatcher.hpp>
#include <yf/facility.hpp>

#include "fake_platform.hpp"
#include "permissions.gen.hpp"

namespace yf {
namespace {

// Succeeds on every request and keeps it, so a test can tell a refused call from one that reached
// the service.
struct FakeOpener final : OpenerService {
  Result<void> open_url(const std::string& url) override {
    opened.push_back(url);
    return success();
  }
  Result<void> reveal(const std::string& path) override {
    revealed.push_back(path);
    return success();
  }
  std::vector<std::string> opened, revealed;
};

// The two kinds of dialog answer differently: a message box stays open until the test calls
// pending, while a file picker answers before pick_files returns.
struct FakeDialogs final : DialogService {
  void show_message(const MessageBox& box, std::function<void(bool)> done) override {
    boxes.push_back(box);
    // There is one slot, so a second box would overwrite the callback of the first.
    pending = std::move(done);
  }
  void pick_files(
      const FilePicker& picker,
      std::function<void(Result<std::optional<std::vector<std::string>>>)> done) override {
    pickers.push_back(picker);
    // An empty chosen list is passed on as a present but empty vector, not as a missing one; the
    // facility has to answer null for it.
    done(std::optional<std::vector<std::string>>(chosen));
  }
  std::vector<MessageBox> boxes;
  std::vector<FilePicker> pickers;
  std::function<void(bool)> pending;
  std::vector<std::string> chosen;
};

struct FakeNotifications final : NotificationService {
  bool available() override { return true; }
  bool shows_several() const override { return several; }
  Result<std::uint32_t> show(const DesktopNotification& n) override {
    shown.push_back(n);
    // The entry is already in the list here, so the desktop ids run 101, 102, 103 and so on. The
    // tests below count on these numbers.
    return static_cast<std::uint32_t>(100 + shown.size());
  }
  Result<void> close(std::uint32_t id) override {
    closed.push_back(id);
    return success();
  }
  void observe(Observer o) override { observer = std::move(o); }
  std::vector<DesktopNotification> shown;
  std::vector<std::uint32_t> closed;
  Observer observer;
  bool several = true;
};

struct RecordingEvents final : PageEvents {
  void deliver(DocumentId document, std::string_view event, const Json& payload) override {
    delivered.push_back("#" + std::to_string(document) + " " + std::string(event) + " " +
                        payload.dump());
  }
  std::vector<std::string> delivered;
};

class Facilities : public ::testing::Test {
 protected:
  // The service pointers of FakePlatform start out null and must be set before init hands the
  // platform to the facilities.
  Facilities() {
    platform.opener_service = &opener;
    platform.dialog_service = &dialogs;
    platform.notification_service = &notifications;
    for (auto* f : {dialog.get(), notification.get(), links.get()}) {
      EXPECT_TRUE(f->register_with(registration).ok());
      EXPECT_TRUE(f->init(app, platform).ok());
    }
  }

  // Only for commands that answer before dispatch returns: the callback writes to a local
  // variable, so a late answer would reach a dead one. The message box tests that wait for the
  // user therefore call the dispatcher themselves. The default caller is window "main", a local
  // page, document 7.
  Result<Json> call(std::string_view command, const Json& args, Caller caller = {"main", true, 7}) {
    std::optional<Result<Json>> answer;
    dispatcher.dispatch(
        caller, command, args, [&](Result<Json> r) { answer.emplace(r); }, &events);
    EXPECT_TRUE(answer.has_value()) << command << " did not answer";
    // Gives the test an error to look at, rather than an empty optional, when nothing answered.
    return answer.value_or(Error{"no answer"});
  }

  // The fakes, the registry and the script list come before the facilities and the dispatcher that
  // use them, so they are built first and destroyed last. Keep this order when adding members.
  testing::FakePlatform platform;
  FakeOpener opener;
  FakeDialogs dialogs;
  FakeNotifications notifications;
  RecordingEvents events;
  CommandRegistry registry;
  std::vector<std::string_view> scripts;
  FacilityRegistration registration{registry, scripts};
  std::unique_ptr<Facility> dialog = dialog_facility();
  std::unique_ptr<Facility> notification = notification_facility();
  // The flag decides whether the opener contributes a page script; its commands are registered
  // through register_with in either case.
  std::unique_ptr<Facility> links = opener_facility(true);
  testing::NoApp app;
  CommandDispatcher dispatcher{generated::kPermissions, registry, app, platform};
};

// Compares in both directions: a granted command without a handler fails, and so does a handler
// for a command that was not granted.
TEST_F(Facilities, RegisterEveryGrantedCommandOfTheirGroupsAndTheirScripts) {
  for (auto group : {"dialog", "notification", "opener"}) {
    const PermissionGroup* g = generated::kPermissions.group(group);
    ASSERT_NE(g, nullptr) << group;
    for (const auto& c : g->commands) {
      const std::string name = std::string(group) + "|" + std::string(c.name);
      EXPECT_EQ(registry.find(name) != nullptr, c.granted) << name;
    }
  }
  // One script from each of the three facilities, the opener's being there because the fixture
  // passes true.
  EXPECT_EQ(scripts.size(), 3u);
  std::vector<std::string_view> without_links;
  CommandRegistry other;
  FacilityRegistration plain{other, without_links};
  ASSERT_TRUE(opener_facility(false)->register_with(plain).ok());
  EXPECT_TRUE(without_links.empty());
}

TEST_F(Facilities, OpenerOpensOnlyTheLinkScope) {
  // An empty second value means the link is opened; otherwise it is the exact error text. The
  // scope takes http, https, mailto and tel, and the app's own yfapp scheme is outside it.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"https://example.org/a?b#c", std::nullopt},
      {"http://127.0.0.1:1/", std::nullopt},
      {"mailto:a@example.org", std::nullopt},
      {"tel:+1555", std::nullopt},
      {"file:///etc/passwd", "Not allowed to open url file:///etc/passwd"},
      {"javascript:alert(1)", "Not allowed to open url javascript:alert(1)"},
      {"yfapp://localhost/index.html", "Not allowed to open url yfapp://localhost/index.html"},
  };
  // Gathers just the allowed links, so the comparison after the loop also proves that no refused
  // one reached the service and that none was opened twice.
  std::vector<std::string> expected_opened;
  for (const auto& [url, refusal] : cases) {
    SCOPED_TRACE(url);
    auto answer = call("opener|open_url", {{"url", url}});
    if (refusal) {
      ASSERT_FALSE(answer.ok());
      EXPECT_EQ(answer.error().message, *refusal);
    } else {
      EXPECT_TRUE(answer.ok());
      expected_opened.push_back(url);
    }
  }
  EXPECT_EQ(opener.opened, expected_opened);
  // A remote page opens nothing, whatever the URL.
  auto remote = call("opener|open_url", {{"url", "https://example.org/"}}, {"main", false, 8});
  // The refusal names the command and not the URL: a remote caller is turned away for who it is,
  // even with a link that the scope would allow.
  EXPECT_EQ(remote.error().message, "Command opener|open_url not allowed by ACL");
  EXPECT_EQ(opener.opened.size(), expected_opened.size());

  // In turn: no url, a url that is not a string, and two arguments that are not objects at all.
  for (const Json& bad : {Json::object(), Json{{"url", 5}}, Json("https://x/"), Json::array()})
    EXPECT_FALSE(call("opener|open_url", bad).ok()) << bad.dump();
  EXPECT_FALSE(call("opener|reveal_item_in_dir", {{"path", "relative/file"}}).ok());
  EXPECT_TRUE(call("opener|reveal_item_in_dir", {{"path", "/tmp/a file"}}).ok());
  // One entry only, so the relative path was stopped before the service.
  EXPECT_EQ(opener.revealed, std::vector<std::string>{"/tmp/a file"});
}

TEST_F(Facilities, MessageBoxAnswersWhenTheUserCloses) {
  std::optional<Result<Json>> answer;
  // Dispatched directly because the answer stays open until the box is closed, which call would
  // report as a failure.
  dispatcher.dispatch({"main", true, 1}, "dialog|message",
                      {{"message", "删除?"}, {"buttons", "ok_cancel"}, {"kind", "warning"}},
                      [&](Result<Json> r) { answer.emplace(r); });
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(dialogs.boxes[0].message, "删除?");
  EXPECT_TRUE(dialogs.boxes[0].with_cancel);
  EXPECT_EQ(dialogs.boxes[0].kind, MessageBox::Kind::warning);
  EXPECT_FALSE(answer.has_value());
  // Plays the user's cancel; the bool given to the service callback becomes the JSON answer.
  dialogs.pending(false);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->value(), Json(false));

  // A missing or non-string message and unknown kind or buttons values are answered with an error
  // at once, and the box count below stays at 1.
  for (const Json& bad :
       {Json::object(), Json{{"message", 1}}, Json{{"message", "x"}, {"kind", "odd"}},
        Json{{"message", "x"}, {"buttons", "yes_no"}}}) {
    auto refused = call("dialog|message", bad);
    EXPECT_FALSE(refused.ok()) << bad.dump();
  }
  EXPECT_EQ(dialogs.boxes.size(), 1u);
}

TEST_F(Facilities, MessageBoxShowsBoundedTexts) {
  // 10 << 20 is 10,485,760 characters, far more than a dialog can show.
  const std::string huge(10 << 20, 'x');
  dispatcher.dispatch({"main", true, 1}, "dialog|message",
                      {{"message", huge}, {"title", huge}, {"ok_label", huge}},
                      [](Result<Json>) {});
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  const MessageBox& box = dialogs.boxes[0];
  // Comparing with bounded_text alone would still pass if the bounds grew huge, so the fixed
  // ceilings below hold them down as well.
  EXPECT_EQ(box.message, bounded_text(huge, kMessageTextBounds));
  EXPECT_LT(box.message.size(), 5000u);
  EXPECT_LT(box.title.size(), 300u);
  EXPECT_LT(box.ok_label.size(), 300u);
}

TEST_F(Facilities, PickersAnswerPathsOrNull) {
  // No file was chosen yet, which is how the fake expresses a cancelled picker.
  EXPECT_EQ(call("dialog|open", Json::object()).value(), Json(nullptr));
  dialogs.chosen = {"/a", "/b"};
  EXPECT_EQ(call("dialog|open", {{"multiple", true}}).value(), Json({"/a", "/b"}));
  // The fake hands back both paths even for a save dialog, and the answer carries just the first,
  // as a plain string rather than a list.
  EXPECT_EQ(call("dialog|save", {{"default_path", "/tmp/x.txt"}}).value(), Json("/a"));
  auto filtered = call("dialog|open", {{"filters", {{{"name", "图片"}, {"extensions", {"png"}}}}}});
  ASSERT_TRUE(filtered.ok());
  EXPECT_EQ(dialogs.pickers.back().filters.at(0).extensions, std::vector<std::string>{"png"});
  // A filter without extensions is an argument error, as is a "multiple" that is not a boolean.
  EXPECT_FALSE(call("dialog|open", {{"filters", {{{"name", "x"}}}}}).ok());
  EXPECT_FALSE(call("dialog|open", {{"multiple", "yes"}}).ok());
}

// Two ids are in play: the one the page gets as the answer to notify, and the desktop's id from
// the fake. The facility translates between them, so the observer is called with 101 and up, while
// events and remove_active carry the page's id.
TEST_F(Facilities, NotificationsAreListedUntilClosedAndListenersHearIt) {
  EXPECT_EQ(call("notification|permission_state", nullptr).value(), Json("granted"));
  EXPECT_EQ(call("notification|is_permission_granted", nullptr).value(), Json(true));
  // Makes document 7 a listener; the events counted further down depend on this call.
  ASSERT_TRUE(call("notification|register_listener", nullptr).ok());
  // Has to come before the notify that names "reply", since an unknown action type is refused.
  ASSERT_TRUE(call("notification|register_action_types",
                   {{"types", {{{"id", "reply"}, {"actions", {{{"id", "ok"}, {"title", "好"}}}}}}}})
                  .ok());
  auto first = call("notification|notify", {{"title", "新消息"}, {"body", "你好"}});
  auto second = call("notification|notify", {{"title", "回复"}, {"action_type_id", "reply"}});
  ASSERT_TRUE(first.ok() && second.ok());
  ASSERT_EQ(notifications.shown.size(), 2u);
  EXPECT_EQ(notifications.shown[0].body, "你好");
  EXPECT_EQ(notifications.shown[1].actions.at(0).second, "好");
  EXPECT_EQ(call("notification|get_active", nullptr).value().size(), 2u);

  // An action does not end a notification: after this action on 102 and the closing of 101, one
  // entry is still listed, and it is 102.
  notifications.observer.on_action(102, "ok");
  notifications.observer.on_closed(101);
  EXPECT_EQ(call("notification|get_active", nullptr).value().size(), 1u);
  ASSERT_EQ(events.delivered.size(), 2u);
  EXPECT_NE(events.delivered[0].find("#7 notification://action"), std::string::npos);
  EXPECT_NE(events.delivered[1].find("#7 notification://closed {\"id\":" + first->dump()),
            std::string::npos);

  ASSERT_TRUE(call("notification|remove_active", {{"ids", {*second}}}).ok());
  // Only 102 was closed through the service; 101 had been reported closed by the desktop, so
  // asking for it again would be wrong.
  EXPECT_EQ(notifications.closed, std::vector<std::uint32_t>{102});
  EXPECT_EQ(call("notification|get_active", nullptr).value(), Json::array());

  for (const Json& bad :
       {Json::object(), Json{{"title", 3}}, Json{{"title", "x"}, {"action_type_id", "unknown"}},
        Json{{"title", "x"}, {"schedule", {{"at", 1}}}}})
    EXPECT_FALSE(call("notification|notify", bad).ok()) << bad.dump();
  EXPECT_FALSE(call("notification|remove_active", {{"ids", {"a"}}}).ok());
  // None of the refused requests got as far as the desktop.
  EXPECT_EQ(notifications.shown.size(), 2u);

  // A page-given id that is shown already replaces that notification on the desktop too.
  ASSERT_EQ(call("notification|notify", {{"title", "一"}, {"id", 5}}).value(), Json(5));
  ASSERT_EQ(call("notification|notify", {{"title", "二"}, {"id", 5}}).value(), Json(5));
  // The first id 5 was shown as 103 and the second as 104, so replacing it closes 103. The list
  // still holds one entry, now with the later title.
  EXPECT_EQ(notifications.closed, (std::vector<std::uint32_t>{102, 103}));
  const Json active = call("notification|get_active", nullptr).value();
  ASSERT_EQ(active.size(), 1u);
  EXPECT_EQ(active[0].at("title"), "二");

  // A document that has gone hears nothing more; the others still do.
  ASSERT_TRUE(call("notification|register_listener", nullptr, {"main", true, 8}).ok());
  registry.page_gone(7);
  events.delivered.clear();
  notifications.observer.on_closed(104);
  ASSERT_EQ(events.delivered.size(), 1u);
  // rfind limited to position 0 is a "starts with" test: the single delivery went to document 8.
  EXPECT_EQ(events.delivered[0].rfind("#8 notification://closed", 0), 0u);

  ASSERT_TRUE(call("notification|create_channel", {{"id", "news"}, {"name", "新闻"}}).ok());
  EXPECT_EQ(call("notification|list_channels", nullptr).value().size(), 1u);
  EXPECT_TRUE(call("notification|delete_channel", {{"id", "news"}}).ok());
  // The channel is already gone, and deleting an unknown one is an error.
  EXPECT_FALSE(call("notification|delete_channel", {{"id", "news"}}).ok());
}

TEST_F(Facilities, BatchesOfSeveralAreRefusedWhereOneNotificationShowsAtATime) {
  const Json two{{"notifications", {{{"title", "一"}}, {{"title", "二"}}}}};
  // Changed after init, so the facility must ask the service when a batch arrives and not remember
  // an earlier answer.
  notifications.several = false;
  auto refused = call("notification|batch", two);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().message.find("one notification at a time"), std::string::npos);
  // The batch is refused as a whole: not even its first notification appears. A batch of one still
  // passes.
  EXPECT_TRUE(notifications.shown.empty());
  EXPECT_TRUE(call("notification|batch", {{"notifications", {{{"title", "一"}}}}}).ok());
  EXPECT_EQ(notifications.shown.size(), 1u);

  notifications.several = true;
  EXPECT_EQ(call("notification|batch", two).value().size(), 2u);
}

}  // namespace
}  // namespace yf
