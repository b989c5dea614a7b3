// The permission decision: who may run which command, the refusal texts, and the opener's link
// scope; and the dispatcher's guarantee of exactly one answer per call.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include <yf/command_dispatcher.hpp>
#include <yf/facility.hpp>

#include "fake_platform.hpp"

namespace yf {
namespace {

// The flag says whether the command is granted. One of each kind lets the tests tell "refused by
// the catalogue" from "unknown".
constexpr std::array kWindowCommands{
    CommandPermission{"inner_size", true},
    CommandPermission{"set_size", false},
};
constexpr std::array kOpenerCommands{
    CommandPermission{"open_url", true},
    CommandPermission{"open_path", false},
};
constexpr std::array<std::string_view, 4> kLinkScope{"mailto:*", "tel:*", "http://*", "https://*"};
// The window group has no scope of its own, so its commands are handed an empty one.
constexpr std::array kGroups{
    PermissionGroup{"window", kWindowCommands},
    PermissionGroup{"opener", kOpenerCommands, kLinkScope},
};
// Labels of the windows that may call commands at all; a grant in the catalogue does not help a
// page in another window.
constexpr std::array<std::string_view, 1> kMainOnly{"main"};
constexpr PermissionSet kPermissions{kGroups, kMainOnly};

// Counts answers apart from the last one received, so both a missing and a repeated answer show
// up.
struct Outcome {
  std::optional<Result<Json>> answer;
  int answers = 0;
};

class Dispatching : public ::testing::Test {
 protected:
  Dispatching() {
    // Answers with the scope it was given, which makes visible what the dispatcher passed to the
    // handler.
    auto echo_scope = [](CommandContext& context, const Json&, Reply reply) {
      Json scope = Json::array();
      for (auto pattern : context.allowed_scope) scope.push_back(pattern);
      reply(scope);
    };
    EXPECT_TRUE(registry.add("window|inner_size", echo_scope).ok());
    EXPECT_TRUE(registry.add("window|set_size", echo_scope).ok());
    // Registered but missing from the catalogue: never callable.
    EXPECT_TRUE(registry.add("window|secret", echo_scope).ok());
  }

  // The callback refers to the local outcome, so handlers used with this helper have to answer
  // before dispatch() returns.
  Outcome call(const Caller& caller, std::string_view command, const Json& args = {}) {
    Outcome outcome;
    dispatcher.dispatch(caller, command, args, [&outcome](Result<Json> r) {
      ++outcome.answers;
      outcome.answer.emplace(std::move(r));
    });
    return outcome;
  }

  testing::FakePlatform platform;
  CommandRegistry registry;
  testing::NoApp app;
  // Declared last because it is built from the members above. The constructor body and one test
  // add commands after it exists, so it has to work on the live registry and not on a copy.
  CommandDispatcher dispatcher{kPermissions, registry, app, platform};
};

const Caller kLocalMain{"main", true, 1};

// A name counts as known if the catalogue or the registry has it. Unknown names are "not found"
// for everyone. Known ones are "not allowed" for a remote page, a window not listed or a missing
// grant. A granted command without a handler, such as opener|open_url, is "not found" for the
// local page.
TEST_F(Dispatching, DecidesByPageKindWindowAndGrant) {
  struct Case {
    Caller caller;
    std::string_view command;
    std::optional<std::string> refusal;  // nothing: the handler runs
  };
  const Case cases[] = {
      {kLocalMain, "window|inner_size", std::nullopt},
      {{"main", false, 1}, "window|inner_size", "Command window|inner_size not allowed by ACL"},
      {{"other", true, 1}, "window|inner_size", "Command window|inner_size not allowed by ACL"},
      {{"", true, 1}, "window|inner_size", "Command window|inner_size not allowed by ACL"},
      {kLocalMain, "window|set_size", "Command window|set_size not allowed by ACL"},
      {{"main", false, 1}, "window|set_size", "Command window|set_size not allowed by ACL"},
      {kLocalMain, "window|secret", "Command window|secret not allowed by ACL"},
      {{"main", false, 1}, "window|secret", "Command window|secret not allowed by ACL"},
      {kLocalMain, "nope|nothing", "Command nope|nothing not found"},
      {{"main", false, 1}, "nope|nothing", "Command nope|nothing not found"},
      {kLocalMain, "window", "Command window not found"},
      {kLocalMain, "window|", "Command window| not found"},
      {kLocalMain, "", "Command  not found"},
      // Granted in the catalogue but nothing registered it.
      {kLocalMain, "opener|open_url", "Command opener|open_url not found"},
      {{"main", false, 1}, "opener|open_path", "Command opener|open_path not allowed by ACL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " from " + c.caller.window_label +
                 (c.caller.local_page ? " (local)" : " (remote)"));
    auto outcome = call(c.caller, c.command);
    // Has to stop here on failure, since the lines below read the optional answer.
    ASSERT_EQ(outcome.answers, 1);
    if (c.refusal) {
      ASSERT_FALSE(outcome.answer->ok());
      EXPECT_EQ(outcome.answer->error().message, *c.refusal);
    } else {
      EXPECT_TRUE(outcome.answer->ok());
    }
  }

  // A page that is not local refuses its own calls from the list of known names, in the same
  // words as the decision above.
  const std::vector<std::string> known = known_commands(kPermissions, registry);
  // The sorted union of both sources: window|secret comes from the registry alone, and the opener
  // commands from the catalogue alone.
  EXPECT_EQ(known,
            (std::vector<std::string>{"opener|open_path", "opener|open_url", "window|inner_size",
                                      "window|secret", "window|set_size"}));
  for (const auto& c : cases) {
    // Local pages are skipped because the list cannot reproduce their refusals: opener|open_url is
    // on it, yet a local page is told "not found".
    if (c.caller.local_page) continue;
    SCOPED_TRACE(c.command);
    const bool is_known = std::find(known.begin(), known.end(), c.command) != known.end();
    EXPECT_EQ(is_known ? not_allowed_text(c.command) : not_found_text(c.command), *c.refusal);
  }
}

TEST_F(Dispatching, WindowPatternsMayUseWildcards) {
  constexpr std::array<std::string_view, 1> kAnyPopup{"popup-*"};
  const PermissionSet popups{kGroups, kAnyPopup};
  // "popup-*" covers "popup-7" but not "main", so the second decision carries no handler although
  // command and grant are the same.
  EXPECT_TRUE(decide_call(popups, registry, {"popup-7", true, 1}, "window|inner_size").handler);
  EXPECT_FALSE(decide_call(popups, registry, {"main", true, 1}, "window|inner_size").handler);
}

TEST_F(Dispatching, HandsTheGroupsScopeToItsCommandsOnly) {
  // Registers the echo handler under a second name, so that any difference between the two answers
  // comes from the group and not from the handler.
  ASSERT_TRUE(registry.add("opener|open_url", *registry.find("window|inner_size")).ok());
  auto opener = call(kLocalMain, "opener|open_url");
  ASSERT_TRUE(opener.answer->ok());
  EXPECT_EQ(opener.answer->value(), Json({"mailto:*", "tel:*", "http://*", "https://*"}));
  auto window = call(kLocalMain, "window|inner_size");
  EXPECT_EQ(window.answer->value(), Json::array());
}

TEST_F(Dispatching, AnswersOnceWhenAHandlerThrowsOnItsArguments) {
  // A registry of its own, because the fixture already has a handler under this name.
  CommandRegistry throwing;
  ASSERT_TRUE(throwing
                  .add("window|inner_size",
                       [](CommandContext&, const Json& args, Reply reply) {
                         // Answers before the line that throws, to check that the dispatcher does
                         // not add an error answer after a reply has been given.
                         if (args.contains("answer_first")) reply(Json(1));
                         (void)args.at("width").get<int>();  // throws on a missing or text width
                         reply(Json(2));
                       })
                  .ok());
  CommandDispatcher guarded{kPermissions, throwing, app, platform};
  // A width of the wrong type, a missing width, and a missing width after an early answer: at() or
  // get<int>() throws in each case.
  for (const Json& args : {Json{{"width", "wide"}}, Json::object(), Json{{"answer_first", 1}}}) {
    SCOPED_TRACE(args.dump());
    int answers = 0;
    std::optional<Result<Json>> last;
    guarded.dispatch(kLocalMain, "window|inner_size", args, [&](Result<Json> r) {
      ++answers;
      last.emplace(std::move(r));
    });
    EXPECT_EQ(answers, 1);
    if (args.contains("answer_first")) {
      // The early answer stands; the error from the later throw must not replace it.
      EXPECT_EQ(last->value(), Json(1));
    } else {
      ASSERT_FALSE(last->ok());
      EXPECT_NE(last->error().message.find("invalid arguments for window|inner_size"),
                std::string::npos);
    }
  }
}

TEST(LinkScope, StarMatchesAnyRunOfCharacters) {
  struct Case {
    std::string_view url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://example.org/", true},
      {"http://127.0.0.1:8080/a?b=c#d", true},
      {"mailto:someone@example.org", true},
      {"tel:+86123", true},
      {"https://", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"HTTPS://example.org/", false},  // patterns are compared as written
      {"ftp://example.org/", false},
      {"yfapp://localhost/index.html", false},
      {" https://example.org/", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(scope_allows(kLinkScope, c.url), c.allowed);
  }
  // The stars have to try later matches: "a*b*c" fits "a--b--b--c" whichever b is taken, but fails
  // without a final c.
  EXPECT_TRUE(matches_pattern("a*b*c", "a--b--b--c"));
  EXPECT_FALSE(matches_pattern("a*b*c", "a--b--b--"));
  EXPECT_TRUE(matches_pattern("**", ""));
  // Without a star the whole text has to be equal; a matching beginning is not enough.
  EXPECT_FALSE(matches_pattern("main", "main2"));
  // Twenty stars against 100001 characters: a matcher that tried each way of sharing the text
  // among them would not finish in any useful time.
  EXPECT_TRUE(matches_pattern(std::string(20, '*') + "x", std::string(100000, 'y') + "x"));
}

}  // namespace
}  // namespace yf
