// A platform that records what the shell asks of it, for testing startup and the program's
// callbacks without a display.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <yf/app.hpp>
#include <yf/platform.hpp>

#include <gtest/gtest.h>

#include "fake_desktop.hpp"

namespace yf::testing {

class FakeWindow final : public FakeDesktopWindow {
 public:
  // Keeps a reference to the journal, so the vector must outlive the window; FakePlatform passes
  // its own journal so that window entries mix with loop and tray entries in call order.
  FakeWindow(std::string label, std::vector<std::string>& journal,
             std::function<void()> on_destroyed)
      : FakeDesktopWindow(label), journal_(journal), on_destroyed_(std::move(on_destroyed)) {}
  Result<void> show() override {
    // Journaled before the refusal is decided, so a refused show still leaves its entry, such as
    // "show main" for the label "main".
    journal_.push_back("show " + std::string(label()));
    if (fail_show) return Error{"show refused"};
    return success();
  }
  Result<void> set_focus() override {
    journal_.push_back("focus " + std::string(label()));
    return success();
  }
  bool alive() const override { return open_; }
  // As a native window does, it reports its end unless the platform destroyed it; with
  // `reports_destroy`, it reports that too, late, as a window whose handler was not cut would.
  void destroy() override {
    // The exchange lets the first of destroy() and close() win: a later call finds `open_` false
    // and returns without a journal entry or a second report.
    if (!std::exchange(open_, false)) return;
    journal_.push_back("destroy " + std::string(label()));
    if (reports_destroy) on_destroyed_();
  }
  // The user closes the window.
  void close() {
    // Unlike destroy(), this leaves no journal entry. `open_` is already false when the callback
    // runs, so code that asks alive() from inside it sees a closed window.
    if (!std::exchange(open_, false)) return;
    on_destroyed_();
  }
  bool fail_show = false;
  bool reports_destroy = false;

 private:
  std::vector<std::string>& journal_;
  std::function<void()> on_destroyed_;
  bool open_ = true;
};

class FakeTransport final : public InstanceTransport {
 public:
  // The scripted answers are used up first; then the fixed ones hold.
  Claim claim() override {
    // With a script of two claims, the first two calls return them in order and the third returns
    // `claim_result`.
    if (claim_script.empty()) return claim_result;
    const Claim next = claim_script.front();
    claim_script.erase(claim_script.begin());
    return next;
  }
  Delivery send(const HandoffFrame& frame, std::chrono::milliseconds limit) override {
    // Recorded before the outcome is chosen, so `sent` also holds the frames whose delivery is
    // scripted to fail.
    sent.push_back(frame);
    send_limit = limit;
    if (delivery_script.empty()) return delivery;
    const Delivery next = delivery_script.front();
    delivery_script.erase(delivery_script.begin());
    return next;
  }
  Result<void> listen(std::function<void(const HandoffFrame&)> on_frame) override {
    // A refused listen leaves `receiver` as it was. After a successful one, a test calls
    // `receiver` itself to play the arrival of a frame.
    if (listen_error) return Error{*listen_error};
    receiver = std::move(on_frame);
    return success();
  }
  void release() override {
    // The journal is null for a transport that a test builds on its own; instance_transport()
    // points it at the platform's journal.
    if (journal) journal->push_back("release");
  }

  bool held_lock_means_instance() const override { return lock_means_instance; }

  bool lock_means_instance = false;
  Claim claim_result = Claim::first_instance;
  Delivery delivery = Delivery::delivered;
  std::vector<Claim> claim_script;
  std::vector<Delivery> delivery_script;
  std::optional<std::string> listen_error;
  std::vector<HandoffFrame> sent;
  std::chrono::milliseconds send_limit{0};
  std::function<void(const HandoffFrame&)> receiver;
  std::vector<std::string>* journal = nullptr;
};

class FakePlatform final : public Platform {
 public:
  // The cleanup runs here because virtual calls still reach this class's overrides, and the
  // journal still exists, while this body runs. In the base destructor both would be gone.
  ~FakePlatform() override { exit_cleanup(); }

  LaunchInfo launch_info() const override { return launch; }
  std::optional<std::string> executable_path() const override { return "/opt/app/client"; }
  Result<void> set_environment(std::string_view name, std::string_view value) override {
    journal.push_back("setenv " + std::string(name) + "=" + std::string(value));
    return success();
  }
  Result<std::string> local_data_dir() const override {
    if (data_dir.empty()) return Error{"no data folder"};
    return data_dir;
  }
  Result<void> run_on_thread(std::size_t stack_size, std::string_view name,
                             std::function<void()> work) override {
    // A refused thread neither journals nor runs its work.
    if (!thread_error.empty()) return Error{thread_error};
    journal.push_back("thread " + std::string(name) + " " + std::to_string(stack_size));
    // The work runs on the calling thread, so it is finished when this returns. The stack size is
    // only recorded: name "ui" and size 1024 give "thread ui 1024".
    work();
    return success();
  }
  std::unique_ptr<InstanceTransport> instance_transport(std::string_view identifier) override {
    journal.push_back("transport " + std::string(identifier));
    auto owned = std::make_unique<FakeTransport>();
    owned->journal = &journal;
    // Ownership goes to the caller. This pointer is for the test's use and is valid only while the
    // caller keeps the transport.
    transport = owned.get();
    // Runs before the caller sees the transport, so that scripted answers are in place for its
    // first claim().
    configure_transport(*owned);
    return owned;
  }
  std::string local_origin() const override { return "test://localhost"; }

  Displays& displays() override { return fake_displays; }
  SystemFolders& folders() override { return fake_folders; }
  ImageCodec& images() override { return fake_images; }
  ContextMenus& context_menus() override { return fake_context_menus; }
  TrayIcons& tray_icons() override { return fake_tray_icons; }
  Result<void> build_tray_icon(TrayIconDefinition definition, App&) override {
    journal.push_back("tray");
    // A refused tray is journaled but leaves `tray` untouched, which lets a test tell an attempt
    // from a success.
    if (fail_tray) return Error{"no tray"};
    tray = std::move(definition);
    return success();
  }
  DialogService* dialogs() override { return dialog_service; }
  NotificationService* notifications() override { return notification_service; }
  OpenerService* opener() override { return opener_service; }

  // Opens the loop without journaling it, for tests that start after it.
  void open_loop() {
    // The former setting is put back afterwards, so a test that had already switched loop
    // journaling off keeps it off.
    const bool journaled = std::exchange(journal_loop, false);
    EXPECT_TRUE(create_event_loop(AppContext{}).ok());
    journal_loop = journaled;
  }
  FakeWindow& window(std::string_view label) {
    // The cast holds because make_window() creates nothing but FakeWindow. The label must belong
    // to a window that was already made.
    auto* found = static_cast<FakeWindow*>(find_window(label));
    EXPECT_NE(found, nullptr) << label;
    return *found;
  }

  LaunchInfo launch{"/home/user", {"/opt/app/client", "--flag"}};
  std::string data_dir = "/home/user/.local/share";
  std::string thread_error;
  bool fail_loop = false, fail_window = false, fail_tray = false;
  // Runs inside the loop, after the ready step, as the user's and the system's events would.
  std::function<void()> while_running;
  // The default does nothing but is not empty, because calling an empty std::function throws.
  std::function<void(FakeTransport&)> configure_transport = [](FakeTransport&) {};
  FakeTransport* transport = nullptr;
  std::optional<TrayIconDefinition> tray;
  std::optional<WebViewSetup> last_setup;
  std::vector<std::string> journal;
  bool journal_loop = true;
  FakeDisplays fake_displays;
  FakeFolders fake_folders;
  FakeImages fake_images;
  FakeContextMenus fake_context_menus;
  FakeTrayIcons fake_tray_icons;
  // The three services belong to the test and are null until it sets them; the accessors return
  // these pointers as they are.
  DialogService* dialog_service = nullptr;
  NotificationService* notification_service = nullptr;
  OpenerService* opener_service = nullptr;

 protected:
  Result<void> open_event_loop(const AppContext&) override {
    if (journal_loop) journal.push_back("loop");
    if (fail_loop) return Error{"no display"};
    return success();
  }
  // A loop as strict as a native one: the ready step first, then events until a stop request
  // has been handled; a loop that nothing stops is a fault of the test's scenario.
  int run_loop() override {
    journal.push_back("run");
    // Cleared before the ready step, so a stop requested during that step counts for this run
    // while one left from an earlier run does not.
    stopping_ = false;
    loop_ready();
    // Skipped when the ready step has already asked for the stop, since a stopped loop would
    // deliver no further events.
    if (!stopping_ && while_running) while_running();
    EXPECT_TRUE(stopping_) << "the loop was never asked to stop";
    return 0;
  }
  void stop_loop() override {
    // Repeated requests leave a single "stop" entry per run.
    if (!stopping_) journal.push_back("stop");
    stopping_ = true;
  }
  Result<std::unique_ptr<NativeWindow>> make_window(const WindowDefinition& definition,
                                                    const WebViewSetup& setup) override {
    journal.push_back("window " + std::string(definition.label));
    // Kept even when the window is then refused, so a test can inspect the setup of a failed
    // attempt.
    last_setup = setup;
    if (fail_window) return Error{"window refused"};
    // The callback holds a plain pointer to the platform, so the window must not report its end
    // after the platform is gone.
    return std::unique_ptr<NativeWindow>(std::make_unique<FakeWindow>(
        std::string(definition.label), journal, [this] { window_destroyed(); }));
  }
  void remove_tray_icon() override { journal.push_back("cleanup"); }

 private:
  bool stopping_ = false;
};

// An application with no windows, menus or tray: for handlers that only need one to exist.
struct NoApp final : App {
  const AppConfig& config() const override { return config_; }
  Window* get_window(std::string_view) override { return nullptr; }
  Result<MenuItem> create_menu_item(std::string, std::string, bool,
                                    std::optional<std::string>) override {
    return Error{"none"};
  }
  Result<Menu> create_menu(std::vector<MenuItem>) override { return Error{"none"}; }
  Result<void> build_tray_icon(TrayIconDefinition) override { return Error{"none"}; }
  // The exit code is dropped, so a test that has to observe an exit request needs another App.
  void request_exit(int) override {}
  AppConfig config_{};
};

}  // namespace yf::testing
