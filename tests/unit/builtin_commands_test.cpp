// The built-in command groups on a fake platform: what each group answers, how it checks its
// arguments, and that the native objects pages create are released.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include <yf/builtin_commands.hpp>
#include <yf/document_registry.hpp>

#include "app_config.gen.hpp"
#include "fake_platform.hpp"

namespace {

using yf::Json;
using yf::testing::FakePlatform;

// Stands in for the pages: it keeps a copy of what the commands send, in order of delivery, so a
// test can look at it after the command has returned.
class RecordingPageEvents final : public yf::PageEvents {
 public:
  struct Delivery {
    yf::DocumentId document;
    std::string event;
    Json payload;
  };
  void deliver(yf::DocumentId document, std::string_view event, const Json& payload) override {
    delivered.push_back({document, std::string(event), payload});
  }
  std::vector<Delivery> delivered;
};

// The application as the commands see it, with the generated configuration and the fake platform's
// windows. Its menu and tray factories answer an error, since the tests expect those objects to
// come from the platform's fakes; a command that went through the factories would fail its test.
class TestApp final : public yf::App {
 public:
  explicit TestApp(FakePlatform& platform) : platform_(platform) {}
  const yf::AppConfig& config() const override { return yf::generated::kAppConfig; }
  yf::Window* get_window(std::string_view label) override { return platform_.find_window(label); }
  yf::Result<yf::MenuItem> create_menu_item(std::string, std::string, bool,
                                            std::optional<std::string>) override {
    return yf::Error{"not used"};
  }
  yf::Result<yf::Menu> create_menu(std::vector<yf::MenuItem>) override {
    return yf::Error{"not used"};
  }
  yf::Result<void> build_tray_icon(yf::TrayIconDefinition) override {
    return yf::Error{"not used"};
  }
  void request_exit(int code) override { exit_code = code; }
  // Empty until an exit is asked for, which tells an exit with code 0 from no exit at all.
  std::optional<int> exit_code;

 private:
  FakePlatform& platform_;
};

// The fixture of all tests here. Members are destroyed in reverse order, so the registry, with the
// native objects its commands hold, goes before the events, the application and the platform it
// works on. Keep the registry last.
struct Builtins : ::testing::Test {
  FakePlatform platform;
  TestApp app{platform};
  RecordingPageEvents events;
  yf::PageEvents* sink = &events;  // where the commands' events go
  // Optional so that a test can destroy it early and look at what the end of the application
  // leaves behind in the fakes.
  std::optional<yf::CommandRegistry> registry{std::in_place};

  // The window 'main' must exist before a test runs, because call() speaks for that label by
  // default and many commands act on the caller's window.
  void SetUp() override {
    ASSERT_TRUE(yf::register_builtin_commands(*registry).ok());
    platform.open_loop();
    ASSERT_TRUE(platform.create_window(yf::WindowDefinition{.label = "main"}, {}).ok());
  }

  yf::testing::FakeWindow& main_window() { return platform.window("main"); }

  // Calls a command as the local document `document` of the window `label`; answers
  // synchronously.
  yf::Result<Json> call(std::string_view name, const Json& args = Json::object(),
                        yf::DocumentId document = 1, std::string label = "main") {
    // Names have the form 'group|command'. An unknown one becomes an error here, so a misspelt
    // name in a test shows up as a message and not as a null call.
    const yf::CommandHandler* handler = registry->find(name);
    if (!handler) return yf::Error{"no handler for " + std::string(name)};
    const yf::Caller caller{.window_label = label, .local_page = true, .document = document};
    yf::CommandContext context{.app = app,
                               .platform = platform,
                               .caller = caller,
                               .allowed_scope = {},
                               .page_events = sink};
    // The callback writes to this local, so a command used here has to answer before its handler
    // returns. One that has not answered by then gets the error 'no answer', which no test
    // expects.
    std::optional<yf::Result<Json>> answer;
    (*handler)(context, args, [&answer](yf::Result<Json> result) { answer.emplace(result); });
    if (!answer) return yf::Error{"no answer"};
    return *answer;
  }

  // For calls that must succeed. A failure is reported without stopping the test, and the caller
  // goes on with a null value. It speaks for the window 'main'; tests that need another window use
  // call() directly.
  Json ok(std::string_view name, const Json& args = Json::object(), yf::DocumentId document = 1) {
    auto answer = call(name, args, document);
    EXPECT_TRUE(answer.ok()) << name << " " << args.dump() << ": "
                             << (answer ? "" : answer.error().message);
    return answer ? *answer : Json();
  }

  // For calls that must be refused; gives the error's message for the test to compare. An
  // unexpected success yields an empty text, which matches none of the expected messages.
  std::string fails(std::string_view name, const Json& args = Json::object(),
                    yf::DocumentId document = 1) {
    auto answer = call(name, args, document);
    // The streamed part is evaluated only when the expectation fails, that is when there is an
    // answer to dump.
    EXPECT_FALSE(answer.ok()) << name << " " << args.dump() << " answered " << answer->dump();
    return answer ? "" : answer.error().message;
  }
};

// Every granted command of the nine catalogue files has a handler; nothing else has one.
TEST_F(Builtins, HandlersMatchTheGrantsOfTheCatalogue) {
  // A new command group needs its name here and its JSON file in the permissions folder; a group
  // left out of this list is not compared at all.
  const std::vector<std::string> groups{"path",      "event", "window", "webview", "app",
                                        "resources", "image", "menu",   "tray"};
  std::size_t granted = 0;
  for (const auto& group : groups) {
    // The macro holds the folder of the catalogue files and comes from the build, so the test
    // reads the files themselves and not generated code.
    std::ifstream file(std::filesystem::path(YF_PERMISSIONS_DIR) / (group + ".json"));
    ASSERT_TRUE(file) << group;
    const Json catalogue = Json::parse(file);
    EXPECT_EQ(catalogue.at("group"), group);
    for (const Json& command : catalogue.at("commands")) {
      const std::string name = group + "|" + command.at("name").get<std::string>();
      // Both directions matter: a granted command without a handler would fail when a page calls
      // it, and a handler without a grant would be code that no page may reach.
      if (command.at("granted").get<bool>()) {
        ++granted;
        EXPECT_NE(registry->find(name), nullptr) << name << " is granted but has no handler";
      } else {
        EXPECT_EQ(registry->find(name), nullptr) << name << " is refused but has a handler";
      }
    }
  }
  // The loop compares the catalogue with the handlers, so a command dropped from both would go
  // unnoticed. The fixed total catches that and has to change with every grant added or withdrawn.
  EXPECT_EQ(granted, 92u);
}

// The texts come from the generated configuration, so a new version or product name changes the
// expectations here too.
TEST_F(Builtins, AppReportsTheApplication) {
  EXPECT_EQ(ok("app|name"), "曜帆社区");
  EXPECT_EQ(ok("app|version"), "0.1.1");
  EXPECT_EQ(ok("app|identifier"), "com.yaofan.community");
  EXPECT_EQ(ok("app|shell_version"), "0.1.1");
  EXPECT_TRUE(ok("app|installer_kind").is_null());
  EXPECT_EQ(ok("app|supports_multiple_windows"), true);
  // The id that register_listener answers is what remove_listener needs. It works once: the second
  // removal finds nothing, and its message shows that the event is kept under the prefix 'app:'.
  const Json id = ok("app|register_listener", {{"event", "deep-link"}});
  ASSERT_TRUE(id.is_number());
  ok("app|remove_listener", {{"event", "deep-link"}, {"id", id}});
  EXPECT_EQ(fails("app|remove_listener", {{"event", "deep-link"}, {"id", id}}),
            "no listener " + id.dump() + " of event 'app:deep-link'");
}

// Normalising, joining and taking paths apart work on the text alone, so the folders named here
// need not exist. Relative paths resolve against the fake platform's /work/dir.
TEST_F(Builtins, PathHelpersWorkLexically) {
  struct Case {
    std::string command;
    Json args;
    Json expected;
  };
  // Join and resolve treat a leading slash differently. Joining 'a', '/b', '' and '../c' gives
  // 'a/b/../c' and so 'a/c', while resolving 'x', '/etc' and 'hosts' starts afresh at '/etc' and
  // gives '/etc/hosts'. Resolving 'x' and '../y' gives '/work/dir/x/../y', thus '/work/dir/y'. An
  // extension is what follows the last dot, but the dot that begins '.profile' does not start one.
  const Case cases[] = {
      {"path|normalize", {{"path", "/a/./b//c/../d/"}}, "/a/b/d"},
      {"path|normalize", {{"path", ""}}, "."},
      {"path|normalize", {{"path", "/"}}, "/"},
      {"path|join", {{"paths", {"a", "/b", "", "../c"}}}, "a/c"},
      {"path|dirname", {{"path", "/a/b/c.txt"}}, "/a/b"},
      {"path|dirname", {{"path", "c.txt"}}, "."},
      {"path|dirname", {{"path", "/"}}, "/"},
      {"path|extname", {{"path", "/a/b.tar.gz"}}, "gz"},
      {"path|extname", {{"path", "/a/.profile"}}, ""},
      {"path|basename", {{"path", "/a/b.tar.gz"}}, "b.tar.gz"},
      {"path|basename", {{"path", "/a/b.tar.gz"}, {"ext", ".gz"}}, "b.tar"},
      {"path|basename", {{"path", "/a/b/"}}, "b"},
      {"path|is_absolute", {{"path", "/a"}}, true},
      {"path|is_absolute", {{"path", "a/b"}}, false},
      {"path|resolve", {{"paths", {"x", "../y"}}}, "/work/dir/y"},
      {"path|resolve", {{"paths", {"x", "/etc", "hosts"}}}, "/etc/hosts"},
      {"path|resolve_directory", {{"directory", "download"}}, "/home/user/Downloads"},
      {"path|resolve_directory",
       {{"directory", "app_config"}, {"path", "a/b.json"}},
       "/home/user/.config/com.yaofan.community/a/b.json"},
      {"path|resolve_directory",
       {{"directory", "app_log"}},
       "/home/user/.local/share/com.yaofan.community/logs"},
  };
  // The arguments are streamed so that a failing row can be told from others of the same command.
  for (const auto& c : cases) EXPECT_EQ(ok(c.command, c.args), c.expected) << c.args.dump();
}

// The messages are compared in full, so a change of wording in a command has to be made here as
// well.
TEST_F(Builtins, BadArgumentsAreRefusedWithClearMessages) {
  struct Case {
    std::string command;
    Json args;
    std::string message;
  };
  // Some rows are built to reach one particular check. The image of 2 x 1 pixels needs 2 * 1 * 4 =
  // 8 bytes and gets 4. The one of width 0 needs 0 bytes and gets 0, so its length is right and
  // the refusal comes from the size limits. The value 256 is one past the largest byte, and 1.5 is
  // refused, not rounded. The path '../../.bashrc' is relative yet climbs out of its folder, while
  // '/etc' fails for being absolute.
  const Case cases[] = {
      {"path|normalize", Json::array({1}), "the arguments must be an object"},
      {"path|normalize", Json::object(), "missing argument 'path'"},
      {"path|normalize", {{"path", 5}}, "argument 'path' must be a string"},
      {"path|join", {{"paths", Json::array()}}, "argument 'paths' must not be empty"},
      {"path|join", {{"paths", {"a", 1}}}, "argument 'paths' must be an array of strings"},
      {"path|resolve_directory",
       {{"directory", "app_data"}, {"path", "../../.bashrc"}},
       "argument 'path' must not leave the folder ('..')"},
      {"path|resolve_directory",
       {{"directory", "home"}, {"path", "/etc"}},
       "argument 'path' must be relative to the folder"},
      {"path|resolve_directory",
       {{"directory", "video"}},
       "no videos folder is set up for this user"},
      {"window|inner_size", {{"label", "settings"}}, "no window labelled 'settings'"},
      {"window|monitor_from_point",
       {{"x", 1.5}, {"y", 0}},
       "argument 'x' must be a whole number between -2147483648 and 2147483647"},
      {"window|activity_name", Json::object(),
       "the activity name is not supported on this platform"},
      {"window|scene_name", Json::object(), "the scene name is not supported on this platform"},
      {"webview|toggle_inspector", Json::object(),
       "the web inspector is not available in this build"},
      {"webview|size", {{"label", "other"}}, "no web view labelled 'other'"},
      {"event|listen",
       {{"event", "bad name!"}},
       "invalid event name 'bad name!': use letters, digits, '-', '/', ':' and '_'"},
      {"event|unlisten",
       {{"event", "ready"}, {"id", -1}},
       "argument 'id' must be a whole number between 0 and 4294967295"},
      {"image|size", {{"rid", 99}}, "no native object has handle 99"},
      {"image|new",
       {{"width", 2}, {"height", 1}, {"rgba", {1, 2, 3, 4}}},
       "argument 'rgba' holds 4 bytes; 2 x 1 pixels need 8"},
      {"image|new",
       {{"width", 0}, {"height", 1}, {"rgba", Json::array()}},
       "an image is 1 to 16384 pixels wide and high"},
      {"image|from_bytes",
       {{"bytes", {1, 256}}},
       "argument 'bytes' must be an array of bytes (0 to 255)"},
      {"image|from_bytes", {{"bytes", {1, 2}}}, "the image could not be decoded"},
      {"image|from_path", {{"path", "/nope.png"}}, "cannot read the image file /nope.png"},
      {"resources|close", {{"rid", 7}}, "no native object has handle 7"},
      {"menu|new",
       {{"kind", "button"}},
       "unknown menu kind 'button': use menu, submenu, item, check, icon or predefined"},
      {"menu|new",
       {{"kind", "item"}, {"accelerator", "Hyper+S"}},
       "invalid accelerator 'Hyper+S': unknown modifier 'Hyper'"},
      {"menu|new",
       {{"kind", "item"}, {"accelerator", "Ctrl+"}},
       "invalid accelerator 'Ctrl+': no key after the modifiers"},
      {"menu|new",
       {{"kind", "item"}, {"checked", true}},
       "argument 'checked' applies to check items only"},
      {"menu|new",
       {{"kind", "predefined"}, {"item", "format_disk"}},
       "unknown predefined item 'format_disk': use separator, cut, copy, paste, select_all, undo, "
       "redo or quit"},
      {"menu|set_as_help_menu", Json::object(),
       "the Help menu role is not supported on this platform"},
      {"menu|set_as_windows_menu", Json::object(),
       "the Window menu role is not supported on this platform"},
      {"tray|remove_by_id", {{"id", "none"}}, "no tray icon with id 'none'"},
  };
  for (const auto& c : cases) EXPECT_EQ(fails(c.command, c.args), c.message) << c.command;
}

// The fake window has an inner size of 2400 x 1640 at scale 2.0, so its logical size is 1200 x
// 820, the unit the web view test below works in.
TEST_F(Builtins, WindowQueriesAnswerInPhysicalPixels) {
  EXPECT_EQ(ok("window|list"), Json::array({"main"}));
  EXPECT_EQ(ok("window|inner_size"), (Json{{"width", 2400}, {"height", 1640}}));
  EXPECT_EQ(ok("window|outer_position", {{"label", "main"}}), (Json{{"x", 1920}, {"y", 0}}));
  EXPECT_EQ(ok("window|scale_factor"), 2.0);
  EXPECT_EQ(ok("window|title"), "曜帆社区");
  EXPECT_EQ(ok("window|theme"), "dark");
  EXPECT_EQ(ok("window|is_visible"), true);
  EXPECT_EQ(ok("window|is_fullscreen"), false);
  EXPECT_EQ(ok("window|cursor_position"), (Json{{"x", 2000}, {"y", 300}}));
  EXPECT_EQ(ok("window|current_monitor").at("name"), "second");
  EXPECT_EQ(ok("window|primary_monitor").at("name"), "first");
  EXPECT_EQ(ok("window|available_monitors").size(), 2u);
  // The point is the first column of the second monitor, so a monitor's left edge belongs to it
  // and not to its neighbour.
  const Json second = ok("window|monitor_from_point", {{"x", 1920}, {"y", 10}});
  EXPECT_EQ(second.at("name"), "second");
  EXPECT_EQ(second.at("work_area").at("size"), (Json{{"width", 3840}, {"height", 2100}}));
  // A point left of all monitors is a valid question with the answer null, not an error.
  EXPECT_TRUE(ok("window|monitor_from_point", {{"x", -1}, {"y", 0}}).is_null());

  // Toggled twice, because one call would not tell a toggle from a plain maximise.
  ok("window|toggle_maximize");
  EXPECT_EQ(ok("window|is_maximized"), true);
  ok("window|toggle_maximize");
  EXPECT_EQ(ok("window|is_maximized"), false);
}

TEST_F(Builtins, WebViewQueriesAndInspector) {
  EXPECT_EQ(ok("webview|list"), Json::array({{{"label", "main"}, {"window_label", "main"}}}));
  // The web view is measured in logical pixels. It begins 24 below the top of the window's inner
  // area and is 796 high; 24 + 796 = 820, half of the 1640 physical pixels the window reports.
  EXPECT_EQ(ok("webview|position"), (Json{{"x", 0}, {"y", 24}}));
  EXPECT_EQ(ok("webview|size", {{"label", "main"}}), (Json{{"width", 1200}, {"height", 796}}));
  // The inspector is off in the fake by default, and the same command is then refused, as the
  // table of bad arguments checks.
  main_window().fake_view().inspector_available = true;
  ok("webview|toggle_inspector");
  EXPECT_TRUE(main_window().fake_view().inspector_open);
}

TEST_F(Builtins, EventsReachEachListeningDocumentOnce) {
  // Listeners belong to a document, the third argument here. The id answered is kept for the
  // removals at the end of the test.
  const Json first = ok("event|listen", {{"event", "sync"}}, 1);
  ok("event|listen", {{"event", "sync"}}, 1);  // a second listener of the same document
  ok("event|listen", {{"event", "other"}}, 1);
  // Sent through call() because ok() speaks for 'main'. The platform has no window 'tools'; the
  // label reaches the command through the caller alone, and that is enough for a listener.
  ASSERT_TRUE(call("event|listen", {{"event", "sync"}}, 4, "tools").ok());

  ok("event|emit", {{"event", "sync"}, {"payload", {{"n", 1}}}});
  // Two deliveries for three listeners of 'sync': document 1 listens twice and is told once,
  // document 4 is told in its own right, and the listener of 'other' is left alone.
  ASSERT_EQ(events.delivered.size(), 2u);
  EXPECT_EQ(events.delivered[0].document, 1u);
  EXPECT_EQ(events.delivered[0].payload, (Json{{"n", 1}}));
  EXPECT_EQ(events.delivered[1].document, 4u);

  events.delivered.clear();
  // The target is a window's label, so document 1 in 'main' hears nothing. The payload is left
  // out, and the page receives null.
  ok("event|emit_to", {{"target", "tools"}, {"event", "sync"}});
  ASSERT_EQ(events.delivered.size(), 1u);
  EXPECT_EQ(events.delivered[0].document, 4u);
  EXPECT_TRUE(events.delivered[0].payload.is_null());

  // A listener belongs to its document: another one cannot remove it, its own one can.
  EXPECT_EQ(fails("event|unlisten", {{"event", "sync"}, {"id", first}}, 4),
            "no listener " + first.dump() + " of event 'sync'");
  // Document 1 had a second listener of 'sync', but the id names the first one alone, so removing
  // it again finds nothing.
  ok("event|unlisten", {{"event", "sync"}, {"id", first}}, 1);
  EXPECT_EQ(fails("event|unlisten", {{"event", "sync"}, {"id", first}}, 1),
            "no listener " + first.dump() + " of event 'sync'");
}

// Events go by document, through the process's document registry: every document of a window
// hears its own, and a closed document's listeners go with it, so no later document of the
// same window hears them.
TEST_F(Builtins, EventsReachExactlyTheirDocuments) {
  // Each case is a short script of steps on documents that are named by their place in the order
  // of opening, as their ids are not known until the script runs.
  enum class Step { open, listen, close };
  struct Case {
    std::string_view name;
    std::vector<std::pair<Step, std::size_t>> steps;  // open: nothing; else: a document's index
    std::set<std::size_t> hear;                       // indices of the documents that hear
  };
  // In the last case document 0 opens, listens and closes before document 1 opens and listens.
  // Both belong to the window 'main', so a listener kept by window label would still reach the
  // closed one; just 1 may hear.
  const Case cases[] = {
      {"a frame and its parent both hear",
       {{Step::open, 0}, {Step::open, 0}, {Step::listen, 1}, {Step::listen, 0}},
       {0, 1}},
      {"two views of one window, the site's view then dropped",
       {{Step::open, 0}, {Step::listen, 0}, {Step::open, 0}, {Step::listen, 1}, {Step::close, 1}},
       {0}},
      {"a fresh view after a lost site",
       {{Step::open, 0}, {Step::listen, 0}, {Step::close, 0}, {Step::open, 0}, {Step::listen, 1}},
       {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The document registry is new for each case, while the command registry with its listeners is
    // shared by all of them.
    yf::DocumentRegistry documents;
    // Events now go through the document registry, which calls the function each document was
    // opened with, and no longer to the recorder.
    sink = &documents;
    std::vector<yf::DocumentId> opened;
    // A multiset keeps duplicates, so a document told twice makes the comparison fail; a set would
    // hide it.
    std::multiset<std::size_t> heard;
    for (const auto& [step, index] : c.steps) {
      if (step == Step::open) {
        // The place is taken before the push and captured by value, so the callback records its
        // own document's index whatever is opened later. For the first document it is 0.
        const std::size_t at = opened.size();
        opened.push_back(documents.open(
            [&heard, at](std::string_view, const Json&) { heard.insert(at); }, &*registry));
      } else if (step == Step::listen) {
        // The step's index becomes the real id here; at() throws if a script names a document it
        // has not opened.
        ok("event|listen", {{"event", "sync"}}, opened.at(index));
      } else {
        documents.close(opened.at(index));
      }
    }
    // The first document is merely the sender. In the last case it is closed already, and the
    // event still has to reach the others.
    ok("event|emit", {{"event", "sync"}}, opened.front());
    EXPECT_EQ(heard, std::multiset<std::size_t>(c.hear.begin(), c.hear.end()));
    // Emptied so that the deliveries of emit_to are counted on their own. All listeners of these
    // cases were added for 'main', so the same documents must hear.
    heard.clear();
    ok("event|emit_to", {{"target", "main"}, {"event", "sync"}}, opened.front());
    EXPECT_EQ(heard, std::multiset<std::size_t>(c.hear.begin(), c.hear.end()));
    // Closing takes the listeners out of the shared command registry, so none is left for the next
    // case. Some documents were closed by their script already, so a second close has to be
    // harmless.
    for (yf::DocumentId document : opened) documents.close(document);
  }
  // The last document registry is gone by now, and the sink must not go on pointing at it.
  sink = &events;
}

TEST_F(Builtins, ImagesRoundTripAndReleaseByHandle) {
  // Two pixels of four bytes, red, green, blue and opacity: an opaque red one and a half
  // transparent green one.
  const Json pixels = {255, 0, 0, 255, 0, 255, 0, 128};
  const Json made = ok("image|new", {{"rgba", pixels}, {"width", 2}, {"height", 1}});
  EXPECT_EQ(ok("image|size", {{"rid", made}}), (Json{{"width", 2}, {"height", 1}}));
  EXPECT_EQ(ok("image|rgba", {{"rid", made}}), pixels);

  // The fake decoder reads a small format of its own: the letters IMG, two bytes for the
  // dimensions, then the pixels. This file is 1 x 1 and its pixel is 9, 8, 7, 6.
  platform.fake_images.files["/icons/dot.img"] = {'I', 'M', 'G', 1, 1, 9, 8, 7, 6};
  const Json from_file = ok("image|from_path", {{"path", "/icons/dot.img"}});
  EXPECT_EQ(ok("image|rgba", {{"rid", from_file}}), (Json{9, 8, 7, 6}));
  // The same format handed over as bytes, without a file.
  const Json decoded = ok("image|from_bytes", {{"bytes", {'I', 'M', 'G', 1, 1, 1, 2, 3, 4}}});
  EXPECT_EQ(ok("image|size", {{"rid", decoded}}), (Json{{"width", 1}, {"height", 1}}));

  // Closing drops the object, and its handle then answers as if it had never been given out.
  ok("resources|close", {{"rid", made}});
  EXPECT_EQ(fails("image|size", {{"rid", made}}), "no native object has handle " + made.dump());
  // Images and menus draw their handles from one set, so a live handle of the wrong kind is
  // refused with a message that says what it is.
  const Json menu = ok("menu|new", {{"kind", "menu"}}).at(0);
  EXPECT_EQ(fails("image|size", {{"rid", menu}}),
            "handle " + menu.dump() + " is a menu or menu item, not an image");
}

TEST_F(Builtins, MenusBuildTreesAndRefuseCycles) {
  // A new menu object answers an array: its handle at 0 and its id at 1. The id is the one given,
  // or a generated one where none is.
  const Json open =
      ok("menu|new",
         {{"kind", "item"}, {"id", "open"}, {"text", "打开"}, {"accelerator", "CmdOrCtrl+o"}});
  const Json wrap = ok("menu|new", {{"kind", "check"}, {"id", "wrap"}, {"text", "自动换行"}});
  const Json view =
      ok("menu|new", {{"kind", "submenu"}, {"text", "视图"}, {"items", {wrap.at(0)}}});
  const Json bar = ok("menu|new", {{"kind", "menu"}, {"items", {open.at(0)}}});
  ok("menu|append", {{"rid", bar.at(0)}, {"items", {view.at(0)}}});
  const Json sep = ok("menu|new", {{"kind", "predefined"}, {"item", "separator"}});
  // The bar holds the item and the submenu; inserting at 1 puts the separator between them, so the
  // order becomes item, separator, submenu.
  ok("menu|insert", {{"rid", bar.at(0)}, {"items", {sep.at(0)}}, {"position", 1}});

  const Json items = ok("menu|items", {{"rid", bar.at(0)}});
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].at("id"), "open");
  EXPECT_EQ(items[0].at("rid"), open.at(0));
  EXPECT_EQ(items[1].at("kind"), "predefined");
  EXPECT_EQ(items[2].at("text"), "视图");
  EXPECT_EQ(ok("menu|get", {{"rid", bar.at(0)}, {"id", "open"}}).at("text"), "打开");
  EXPECT_TRUE(ok("menu|get", {{"rid", bar.at(0)}, {"id", "wrap"}}).is_null());  // not direct

  // The direct case of a cycle: a submenu as its own child.
  EXPECT_EQ(fails("menu|append", {{"rid", view.at(0)}, {"items", {view.at(0)}}}),
            "submenu '" + view.at(1).get<std::string>() + "' cannot be put inside itself");
  // The indirect case. The new submenu already contains 'view', so putting it into 'view' would
  // close a loop over two levels, and a walk down the tree would never end. The check has to look
  // below the direct children, and the message names the submenu that was to be inserted.
  const Json outer = ok("menu|new", {{"kind", "submenu"}, {"items", {view.at(0)}}});
  EXPECT_EQ(fails("menu|append", {{"rid", view.at(0)}, {"items", {outer.at(0)}}}),
            "submenu '" + outer.at(1).get<std::string>() + "' cannot be put inside itself");
  EXPECT_EQ(fails("menu|append", {{"rid", view.at(0)}, {"items", {bar.at(0)}}}),
            "a menu cannot be put inside another menu; use a submenu");
  EXPECT_EQ(fails("menu|append", {{"rid", open.at(0)}, {"items", {wrap.at(0)}}}),
            "'open' is an item, not a menu");
  EXPECT_EQ(fails("menu|is_checked", {{"rid", open.at(0)}}), "'open' is an item, not a check item");
  // Positions count from 0, so 3 items have the positions 0 to 2, and 3 is the first one refused.
  EXPECT_EQ(fails("menu|remove_at", {{"rid", bar.at(0)}, {"position", 3}}),
            "position 3 is past the last of 3 items");

  ok("menu|remove", {{"rid", bar.at(0)}, {"item", sep.at(0)}});
  EXPECT_EQ(ok("menu|items", {{"rid", bar.at(0)}}).size(), 2u);
  // Taking an item out of a menu leaves its handle alive, so the complaint is about the menu and
  // not about an unknown handle.
  EXPECT_EQ(fails("menu|remove", {{"rid", bar.at(0)}, {"item", sep.at(0)}}),
            "'" + sep.at(1).get<std::string>() + "' is not in that menu");
}

TEST_F(Builtins, WindowMenuFollowsChangesAndReportsChoices) {
  const Json wrap = ok("menu|new", {{"kind", "check"}, {"id", "wrap"}, {"text", "自动换行"}});
  const Json copy = ok("menu|new", {{"kind", "predefined"}, {"item", "copy"}});
  const Json quit = ok("menu|new", {{"kind", "predefined"}, {"item", "quit"}, {"text", "离开"}});
  // The menu is built by document 3 from items that document 1 made, so handles can be used across
  // documents.
  const Json bar =
      ok("menu|new", {{"kind", "menu"}, {"items", {wrap.at(0), copy.at(0), quit.at(0)}}}, 3);
  ok("menu|set_as_window_menu", {{"rid", bar.at(0)}});

  auto& window = main_window();
  ASSERT_TRUE(window.menu);
  ASSERT_EQ(window.menu->entries.size(), 3u);
  EXPECT_EQ(window.menu->entries[0].kind, yf::MenuEntryKind::check);
  // A predefined item made without a text gets one of its own, while the text given to the quit
  // item is kept.
  EXPECT_EQ(window.menu->entries[1].text, "复制");
  EXPECT_EQ(window.menu->entries[2].text, "离开");

  // The changes are made through the items' handles, and the window's menu must show them without
  // being set again.
  ok("menu|set_text", {{"rid", wrap.at(0)}, {"text", "换行"}});
  ok("menu|set_enabled", {{"rid", copy.at(0)}, {"enabled", false}});
  EXPECT_EQ(window.menu->entries[0].text, "换行");
  EXPECT_FALSE(window.menu->entries[1].enabled);
  EXPECT_EQ(ok("menu|text", {{"rid", wrap.at(0)}}), "换行");
  EXPECT_EQ(ok("menu|is_enabled", {{"rid", copy.at(0)}}), false);

  // The user chooses the check item: it toggles and the page that built it hears of it.
  window.menu_activation("wrap");
  // The toggle has to arrive in both places, in the item the handle stands for and in the menu the
  // window shows.
  EXPECT_EQ(ok("menu|is_checked", {{"rid", wrap.at(0)}}), true);
  EXPECT_TRUE(window.menu->entries[0].checked);
  ASSERT_EQ(events.delivered.size(), 1u);
  EXPECT_EQ(events.delivered[0].event, "yf:menu");
  EXPECT_EQ(events.delivered[0].payload, (Json{{"id", "wrap"}}));

  // The predefined items were made without ids, so the test uses the generated ones the commands
  // answered.
  window.menu_activation(copy.at(1).get<std::string>());
  EXPECT_EQ(window.fake_view().editing, std::vector{yf::EditingCommand::copy});
  window.menu_activation(quit.at(1).get<std::string>());
  // The quit item ends the application through request_exit with code 0; the recorder holds it as
  // a value, not as empty.
  EXPECT_EQ(app.exit_code, 0);
  EXPECT_EQ(events.delivered.size(), 1u);  // predefined items act without an event
}

TEST_F(Builtins, DefaultAndPopupMenus) {
  const Json menu = ok("menu|create_default");
  const Json items = ok("menu|items", {{"rid", menu.at(0)}});
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].at("text"), "文件");
  EXPECT_EQ(items[1].at("text"), "编辑");
  ok("menu|set_as_app_menu", {{"rid", menu.at(0)}});
  ASSERT_TRUE(main_window().menu);
  // The entry at 1 is the submenu for editing, and its seven children show that the window
  // received the whole tree and not just the top level.
  EXPECT_EQ(main_window().menu->entries[1].children.size(), 7u);

  // The point reaches the platform as it was given, 10 and 20, although the window's scale is 2.
  ok("menu|popup", {{"rid", menu.at(0)}, {"at", {{"x", 10}, {"y", 20}}}});
  ASSERT_EQ(platform.fake_context_menus.shown.size(), 1u);
  EXPECT_EQ(platform.fake_context_menus.shown[0].window, "main");
  EXPECT_EQ(platform.fake_context_menus.shown[0].position, (yf::PhysicalPosition{10, 20}));
}

TEST_F(Builtins, TrayIconsLiveUntilRemovedReleasedOrTheEnd) {
  const Json image = ok("image|new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}});
  const Json menu = ok("menu|create_default");
  const Json tray = ok("tray|new", {{"id", "sync"},
                                    {"icon", image},
                                    {"menu", menu.at(0)},
                                    {"tooltip", "同步"},
                                    {"show_menu_on_left_click", false}});
  EXPECT_EQ(tray.at("id"), "sync");
  ASSERT_EQ(platform.fake_tray_icons.created.size(), 1u);
  // The fake keeps its record of an icon after the icon is gone, so the checks further down can
  // still read it.
  auto record = platform.fake_tray_icons.created[0];
  EXPECT_EQ(record->icon->rgba, (std::vector<std::uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(record->menu->entries.size(), 2u);
  EXPECT_EQ(record->tooltip, "同步");
  EXPECT_FALSE(record->menu_on_left_click);
  EXPECT_EQ(fails("tray|new", {{"id", "sync"}}), "a tray icon with id 'sync' already exists");
  // The answer is the handle that tray|new gave, not a new one for the same icon.
  EXPECT_EQ(ok("tray|get_by_id", {{"id", "sync"}}), tray.at("rid"));
  EXPECT_TRUE(ok("tray|get_by_id", {{"id", "other"}}).is_null());

  ok("tray|set_title", {{"rid", tray.at("rid")}, {"title", "3"}});
  ok("tray|set_visible", {{"rid", tray.at("rid")}, {"visible", false}});
  // A null icon takes the picture away, and the template flag is set by the same call. The null
  // menu in the next call removes the menu likewise.
  ok("tray|set_icon_with_as_template",
     {{"rid", tray.at("rid")}, {"icon", Json()}, {"as_template", true}});
  ok("tray|set_menu", {{"rid", tray.at("rid")}, {"menu", Json()}});
  EXPECT_EQ(record->title, "3");
  EXPECT_FALSE(record->visible);
  EXPECT_TRUE(record->as_template);
  EXPECT_FALSE(record->icon);
  EXPECT_FALSE(record->menu);
  EXPECT_EQ(fails("tray|set_temp_dir_path", {{"rid", tray.at("rid")}, {"path", "tmp"}}),
            "the icon folder must be absolute");
  // The counterpart of the image test: here an image's handle is refused where a menu is needed.
  EXPECT_EQ(fails("tray|set_menu", {{"rid", tray.at("rid")}, {"menu", image}}),
            "handle " + image.dump() + " is an image, not a menu or menu item");

  // Removal by id also ends the handle, which the next command on it shows.
  ok("tray|remove_by_id", {{"id", "sync"}});
  EXPECT_FALSE(record->alive);
  EXPECT_EQ(fails("tray|set_visible", {{"rid", tray.at("rid")}, {"visible", true}}),
            "no native object has handle " + tray.at("rid").dump());

  ok("tray|new", {{"id", "tray-2"}});  // the name the next generated id would have
  // Neither icon is given an id. The generated ones must pass over 'tray-2', which is taken; a
  // clash would make the call fail, as ids are unique.
  const Json released = ok("tray|new");
  const Json kept = ok("tray|new");
  EXPECT_NE(released.at("id"), kept.at("id"));
  EXPECT_NE(kept.at("id"), "tray-2");
  ok("resources|close", {{"rid", released.at("rid")}});
  // The records stand in order of creation, removed ones included: 'sync' at 0, 'tray-2' at 1, and
  // the icon just closed at 2.
  EXPECT_FALSE(platform.fake_tray_icons.created[2]->alive);
  EXPECT_TRUE(ok("tray|get_by_id", {{"id", released.at("id")}}).is_null());
  // The id is free again once its icon is gone.
  ok("tray|new", {{"id", released.at("id")}});

  // Three icons are still alive here: 'tray-2', the kept one and the one made last under the freed
  // id. Destroying the registry must take them down, since no page is left to do it.
  registry.reset();  // the application ends
  for (const auto& icon : platform.fake_tray_icons.created) EXPECT_FALSE(icon->alive) << icon->id;
}

// What a document held goes with it; other documents keep theirs, and a menu still shown in a
// tray of another document survives its handle.
TEST_F(Builtins, HandlesAndListenersOfAGoneDocumentAreReleased) {
  // Calls without a document number are made by document 1, so the image, the menu, the first tray
  // icon and the first listener are its own.
  const Json image = ok("image|new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}});
  const Json menu = ok("menu|new", {{"kind", "menu"}, {"id", "left"}}).at(0);
  const Json tray = ok("tray|new", {{"id", "left"}});
  ok("event|listen", {{"event", "sync"}});
  // Document 2 owns this icon but shows the menu of document 1. Document 7, in another window,
  // adds the second listener.
  const Json kept = ok("tray|new", {{"id", "kept"}, {"menu", menu}}, 2);
  ASSERT_TRUE(call("event|listen", {{"event", "sync"}}, 7, "tools").ok());

  registry->page_gone(1);
  registry->page_gone(1);  // told twice: nothing more happens
  // Closing serves as a probe: a handle that was already released answers that it does not exist.
  for (const Json& gone : {image, menu, tray.at("rid")})
    EXPECT_EQ(fails("resources|close", {{"rid", gone}}),
              "no native object has handle " + gone.dump());
  EXPECT_FALSE(platform.fake_tray_icons.created[0]->alive);
  EXPECT_TRUE(ok("tray|get_by_id", {{"id", "left"}}).is_null());
  EXPECT_TRUE(platform.fake_tray_icons.created[1]->alive);
  // The handle of the menu has just been shown to be gone, so the icon must hold the menu itself
  // and not look it up by handle.
  ASSERT_TRUE(platform.fake_tray_icons.created[1]->menu);
  EXPECT_EQ(ok("tray|get_by_id", {{"id", "kept"}}), kept.at("rid"));

  ok("event|emit", {{"event", "sync"}}, 2);
  // One delivery, to document 7: the listener of document 1 went with its page.
  ASSERT_EQ(events.delivered.size(), 1u);
  EXPECT_EQ(events.delivered[0].document, 7u);
}

}  // namespace
