// The Windows command bridge without the engine: who is trusted, what a page gets back, and that
// an answer never reaches a document other than the one that asked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <yf/command_dispatcher.hpp>
#include <yf/document_registry.hpp>
#include <yf/page_message.hpp>

#include "fake_platform.hpp"
#include "page/bridge.hpp"

namespace yf {
namespace {

using windows_layer::WebMessageBridge;

constexpr std::array kAppCommands{CommandPermission{"version", true},
                                  CommandPermission{"later", true}};
constexpr std::array kGroups{PermissionGroup{"app", kAppCommands}};
// The same label as the bridge below is given, so a refusal in these tests comes from the sender's
// address and not from the label.
constexpr std::array<std::string_view, 1> kMainOnly{"main"};
constexpr PermissionSet kPermissions{kGroups, kMainOnly};

// An origin without a path or closing slash, while senders are named by full addresses; the bridge
// has to match the one against the other.
constexpr char kOrigin[] = "http://yfapp.localhost";
constexpr char kLocalPage[] = "http://yfapp.localhost/index.html";

// Wires a real registry and dispatcher to a bridge whose posts land in a vector: a test feeds a
// call to receive and reads the answer back as JSON. One command replies inside its handler; the
// other leaves its Reply in held until the test calls it.
class Bridging : public ::testing::Test {
 protected:
  Bridging() {
    EXPECT_TRUE(registry
                    .add("app|version",
                         [](CommandContext&, const Json&, Reply reply) { reply(Json("0.1.1")); })
                    .ok());
    // Answers when the test says so, as a command waiting for the user would.
    EXPECT_TRUE(registry
                    .add("app|later", [this](CommandContext&, const Json&,
                                             Reply reply) { held.push_back(std::move(reply)); })
                    .ok());
  }

  // Null when nothing was posted, so that a comparison fails instead of reading the end of an
  // empty vector.
  Json last_post() const { return posts.empty() ? Json() : Json::parse(posts.back()); }

  testing::FakePlatform platform;
  CommandRegistry registry;
  testing::NoApp app;
  CommandDispatcher dispatcher{kPermissions, registry, app, platform};
  std::vector<std::string> posts;
  std::vector<Reply> held;
  DocumentRegistry documents;
  // Declared last because it is given the dispatcher, the documents and the posts above, and so it
  // is also destroyed before them.
  WebMessageBridge bridge{"main", kOrigin, &dispatcher, documents,
                          [this](const std::string& json) { posts.push_back(json); }};
};

TEST_F(Bridging, TrustComesFromTheSenderTheEngineNames) {
  struct Case {
    const char* source;
    Json answer;
  };
  const Json call = {{"id", 7}, {"document", "d"}, {"command", "app|version"}};
  const std::vector<Case> cases = {
      {kLocalPage, {{"id", 7}, {"document", "d"}, {"ok", true}, {"value", "0.1.1"}}},
      {"http://yfapp.localhost", {{"id", 7}, {"document", "d"}, {"ok", true}, {"value", "0.1.1"}}},
      {"https://remote.example/",
       {{"id", 7},
        {"document", "d"},
        {"ok", false},
        {"error", "Command app|version not allowed by ACL"}}},
      // Only the origin itself: a host that begins like it is another site.
      {"http://yfapp.localhost.remote.example/",
       {{"id", 7},
        {"document", "d"},
        {"ok", false},
        {"error", "Command app|version not allowed by ACL"}}},
      {"https://yfapp.localhost/",
       {{"id", 7},
        {"document", "d"},
        {"ok", false},
        {"error", "Command app|version not allowed by ACL"}}},
  };
  // Each document has a token of its own, as the page script makes one per document.
  for (auto [source, answer] : cases) {
    bridge.document_replaced(source);
    Json own_call = call;
    own_call["document"] = answer["document"] = std::string("d ") + source;
    bridge.receive(source, own_call.dump());
    EXPECT_EQ(last_post(), answer) << source;
  }
  bridge.document_replaced("https://remote.example/");
  bridge.receive("https://remote.example/",
                 Json{{"id", 1}, {"document", "e"}, {"command", "x|y"}}.dump());
  EXPECT_EQ(last_post()["error"], "Command x|y not found");
}

TEST_F(Bridging, AnAnswerForAReplacedDocumentIsDropped) {
  bridge.document_replaced(kLocalPage);
  bridge.receive(kLocalPage, R"({"id":1,"document":"first","command":"app|later"})");
  bridge.receive(kLocalPage, R"({"id":2,"document":"first","command":"app|later"})");
  ASSERT_EQ(held.size(), 2u);
  held[0](Json(1));
  EXPECT_EQ(last_post(), (Json{{"id", 1}, {"document", "first"}, {"ok", true}, {"value", 1}}));

  bridge.document_replaced(kLocalPage);
  held[1](Json(2));
  EXPECT_EQ(posts.size(), 1u) << "the answer reached the next document: " << posts.back();
}

TEST_F(Bridging, EventsGoOnlyToTheCurrentDocumentOnceItHasCalled) {
  bridge.document_replaced(kLocalPage);
  const DocumentId first = bridge.document();
  documents.deliver(first, "tick", Json(1));
  EXPECT_TRUE(posts.empty()) << "before the document called, its token is unknown";
  bridge.receive(kLocalPage, R"({"id":1,"document":"doc-1","command":"app|version"})");
  posts.clear();
  documents.deliver(first, "tick", Json(2));
  documents.deliver(first + 1, "tick", Json(3));
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(last_post(), (Json{{"event", "tick"}, {"payload", 2}, {"document", "doc-1"}}));

  bridge.document_replaced(kLocalPage);
  EXPECT_NE(bridge.document(), first);
  EXPECT_FALSE(documents.is_open(first));
  documents.deliver(first, "tick", Json(5));
  EXPECT_EQ(posts.size(), 1u);
}

TEST_F(Bridging, OnlyTheCommittedDocumentIsHeard) {
  const std::string call = R"({"id":1,"document":"landing","command":"app|version"})";
  bridge.receive(kLocalPage, call);
  EXPECT_TRUE(posts.empty()) << "nothing has committed yet";

  bridge.document_replaced(kLocalPage);
  bridge.receive(kLocalPage, call);
  ASSERT_EQ(posts.size(), 1u);

  // The site commits; a late message of the landing page names the landing page's address.
  struct Late {
    const char* committed;
    const char* source;
    const char* token;
  };
  const Late cases[] = {
      {"https://bbs.yaofan.com/", kLocalPage, "landing"},
      {"https://bbs.yaofan.com/", "https://elsewhere.example/", "other"},
      // The landing page again at the same address: its predecessor's token gives it away.
      {kLocalPage, kLocalPage, "landing"},
  };
  for (const auto& late : cases) {
    SCOPED_TRACE(std::string(late.committed) + " <- " + late.source);
    bridge.document_replaced(late.committed);
    posts.clear();
    bridge.receive(late.source,
                   Json{{"id", 2}, {"document", late.token}, {"command", "app|version"}}.dump());
    EXPECT_TRUE(posts.empty()) << posts.front();
  }
  // The committed landing page's own call is answered.
  bridge.receive(kLocalPage, R"({"id":3,"document":"landing-2","command":"app|version"})");
  EXPECT_EQ(last_post()["value"], "0.1.1");
  bridge.document_replaced({});
  posts.clear();
  bridge.receive(kLocalPage, R"({"id":4,"document":"landing-2","command":"app|version"})");
  EXPECT_TRUE(posts.empty()) << "the document went with its process";
}

TEST_F(Bridging, NoAnswerOrEventReachesARemoteDocument) {
  bridge.document_replaced(kLocalPage);
  bridge.receive(kLocalPage, R"({"id":1,"document":"landing","command":"app|later"})");
  const DocumentId landing = bridge.document();
  ASSERT_EQ(held.size(), 1u);
  bridge.document_replaced("https://bbs.yaofan.com/");
  posts.clear();
  held[0](Json("late"));
  documents.deliver(landing, "tick", Json(1));
  documents.deliver(bridge.document(), "tick", Json(2));
  EXPECT_TRUE(posts.empty()) << posts.front();
  // The site still hears the refusal of its own call.
  bridge.receive("https://bbs.yaofan.com/",
                 R"({"id":2,"document":"site","command":"app|version"})");
  EXPECT_EQ(last_post()["error"], "Command app|version not allowed by ACL");
}

TEST_F(Bridging, MalformedCallsAreAnsweredWithTheCoreTextsWithoutRunningAnything) {
  bridge.document_replaced(kLocalPage);
  const std::string deep = std::string(100, '[') + std::string(100, ']');
  const std::string huge = R"({"id":1,"document":"d","command":"app|version","args":")" +
                           std::string(kPageMessageBytes, 'x') + R"("})";
  const std::string bad_token = "malformed call: 'document' must be a string of 1 to 64 bytes";
  struct Case {
    std::string message;
    std::string error;
    Json id;
    Json document;  // the refusal reaches the asking document whenever its token was readable
  };
  const Case cases[] = {
      {"not json", "malformed call: not JSON", nullptr, nullptr},
      {"[1]", "malformed call: not an object", nullptr, nullptr},
      {R"({"id":1,"document":"d"})",
       "malformed call: 'command' must be a string of at most 128 bytes", 1, "d"},
      {R"({"id":1,"command":"app|version"})", bad_token, 1, nullptr},
      {R"({"id":1,"document":"d","command":5})",
       "malformed call: 'command' must be a string of at most 128 bytes", 1, "d"},
      {R"({"id":{"deep":[1]},"document":"d","command":"app|version"})",
       "malformed call: 'id' must be an integer or a string of at most 64 bytes", nullptr, "d"},
      {R"({"id":1,"document":")" + std::string(65, 'd') + R"(","command":"app|version"})",
       bad_token, 1, nullptr},
      {R"({"id":1,"document":"d","command":"app|version","args":)" + deep + "}",
       "malformed call: nested deeper than 64 levels", 1, "d"},
      {huge, "malformed call: larger than 8388608 characters", nullptr, nullptr},
  };
  for (const auto& [message, error, id, document] : cases) {
    SCOPED_TRACE(message.substr(0, 80));
    posts.clear();
    bridge.receive(kLocalPage, message);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(last_post(),
              (Json{{"id", id}, {"document", document}, {"ok", false}, {"error", error}}));
  }
  // A remote page's malformed call is refused the same way, before any decision on trust.
  bridge.document_replaced("https://remote.example/");
  posts.clear();
  bridge.receive("https://remote.example/", "not json");
  EXPECT_EQ(last_post()["error"], "malformed call: not JSON");

  // A text the engine measured as too long, from the committed document and from a replaced one.
  posts.clear();
  bridge.refuse_oversized("https://remote.example/");
  EXPECT_EQ(last_post(), (Json{{"id", nullptr},
                               {"document", nullptr},
                               {"ok", false},
                               {"error", "malformed call: larger than 8388608 characters"}}));
  bridge.refuse_oversized(kLocalPage);
  EXPECT_EQ(posts.size(), 1u) << "a replaced document's message was answered";
}

}  // namespace
}  // namespace yf
