// The bounds of a page's call message: hostile texts are refused with a clear message, the id is
// kept whenever it could be read, and nothing deep is ever built (the sanitizers would report
// the recursion of copying or destroying it).
#include <gtest/gtest.h>

#include <string>

#include <yf/page_message.hpp>

namespace {

using yf::Json;

// Puts `depth` pairs of brackets around the inner text: nested(2, "1") is `[[1]]`. Building the
// text takes no recursion, whatever the depth.
std::string nested(std::size_t depth, std::string_view inner = "") {
  return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

// The arguments are pasted in as raw text, so they can be nested deeper than a Json value should
// be built. The id is 3 in each such call, which is the id the refusals below expect.
std::string call_with_args(std::string_view args) {
  return R"({"id":3,"command":"app|version","args":)" + std::string(args) + "}";
}

TEST(PageMessage, CallsWithinTheBoundsAreRead) {
  yf::CallAddress id;
  auto call = yf::read_page_call(call_with_args(R"({"a":[1,"二"]})"), id);
  ASSERT_TRUE(call.ok()) << call.error().message;
  EXPECT_EQ(call->id, 3);
  EXPECT_EQ(call->command, "app|version");
  EXPECT_EQ(call->args, (Json{{"a", {1, "二"}}}));
  // Where the token is optional, a call without one reads as an empty document.
  EXPECT_EQ(call->document, "");

  auto named = yf::read_page_call(R"({"id":"k-1","command":"x|y"})", id);
  ASSERT_TRUE(named.ok());
  EXPECT_EQ(named->id, "k-1");
  // Missing arguments are no error; they read as null.
  EXPECT_TRUE(named->args.is_null());

  // The deepest nesting that passes: the call object itself is the first level.
  auto deepest = yf::read_page_call(call_with_args(nested(yf::kPageMessageDepth - 1)), id);
  EXPECT_TRUE(deepest.ok());

  // A channel whose calls carry their document's token.
  const std::string token(yf::kCallIdLength, 't');
  auto marked = yf::read_page_call(R"({"id":2,"document":")" + token + R"(","command":"x|y"})", id,
                                   yf::DocumentToken::required);
  ASSERT_TRUE(marked.ok()) << marked.error().message;
  EXPECT_EQ(marked->document, token);
  // The address is filled in on success too, not just for a refusal.
  EXPECT_EQ(id.document, token);
}

TEST(PageMessage, HostileMessagesAreRefusedClearly) {
  // The messages are written out with their numbers, so a changed limit has to be changed here as
  // well.
  const std::string too_deep = "malformed call: nested deeper than 64 levels";
  const std::string bad_id =
      "malformed call: 'id' must be an integer or a string of at most 64 bytes";
  const std::string bad_command = "malformed call: 'command' must be a string of at most 128 bytes";
  const std::string bad_token = "malformed call: 'document' must be a string of 1 to 64 bytes";
  using yf::DocumentToken;
  struct Case {
    std::string name;
    std::string text;
    std::string error;
    // Null means that no id could be read, so the refusal cannot name the call.
    Json id;  // what the refusal answers to
    Json document = nullptr;
    DocumentToken token = DocumentToken::optional;
  };
  // The call object counts as a level, so kPageMessageDepth arrays inside it are one too many: 1 +
  // 64 = 65. The id 9007199254740993 is 2^53 + 1, the first integer a double cannot hold exactly.
  // A text over the size bound is refused without its id, although it contains one. A token of the
  // wrong kind or length is refused even where tokens are optional; only leaving it out is allowed
  // there.
  const Case cases[] = {
      {"arguments one level too deep", call_with_args(nested(yf::kPageMessageDepth)), too_deep, 3},
      {"arguments 200000 deep", call_with_args(nested(200000)), too_deep, 3},
      {"objects 100000 deep", call_with_args([] {
         // Each round opens one more object, the 1 is the innermost value, and the same number of
         // braces closes them all.
         std::string text;
         for (int i = 0; i < 100000; ++i) text += R"({"a":)";
         return text + "1" + std::string(100000, '}');
       }()),
       too_deep, 3},
      {"an id 70000 deep", R"({"command":"x|y","id":)" + nested(70000) + "}", bad_id, nullptr},
      {"an id two deep", R"({"command":"x|y","id":[[1]]})", bad_id, nullptr},
      {"a text over the size bound",
       R"({"id":1,"command":"x|y","args":")" + std::string(yf::kPageMessageBytes, 'a') + "\"}",
       "malformed call: larger than 8388608 characters", nullptr},
      {"a long string id", R"({"command":"x|y","id":")" + std::string(65, 'i') + "\"}", bad_id,
       nullptr},
      {"a fractional id", R"({"command":"x|y","id":1.5})", bad_id, nullptr},
      {"an id past 2^53", R"({"command":"x|y","id":9007199254740993})", bad_id, nullptr},
      {"a boolean id", R"({"command":"x|y","id":true})", bad_id, nullptr},
      {"an object id", R"({"command":"x|y","id":{"a":1}})", bad_id, nullptr},
      {"no command", R"({"id":4})", bad_command, 4},
      {"a number for a command", R"({"id":4,"command":7})", bad_command, 4},
      {"a long command", R"({"id":4,"command":")" + std::string(129, 'c') + "\"}", bad_command, 4},
      {"not JSON", "not json", "malformed call: not JSON", nullptr},
      {"cut off", R"({"id":4,"command":"x|)", "malformed call: not JSON", nullptr},
      {"a list", "[1,2]", "malformed call: not an object", nullptr},
      {"a string", R"("app|version")", "malformed call: not an object", nullptr},
      // The document's token, where the channel asks for one.
      {"no token", R"({"id":5,"command":"x|y"})", bad_token, 5, nullptr, DocumentToken::required},
      {"an empty token", R"({"id":5,"document":"","command":"x|y"})", bad_token, 5, nullptr,
       DocumentToken::required},
      {"a number for a token", R"({"id":5,"document":5,"command":"x|y"})", bad_token, 5, nullptr},
      {"a long token", R"({"id":5,"document":")" + std::string(65, 'd') + R"(","command":"x|y"})",
       bad_token, 5, nullptr},
      {"a deep token", R"({"id":5,"document":)" + nested(70000) + R"(,"command":"x|y"})", bad_token,
       5, nullptr},
      // A refusal for another reason still reaches the document that asked.
      {"a bad id beside a token", R"({"id":1.5,"document":"d","command":"x|y"})", bad_id, nullptr,
       "d", DocumentToken::required},
      {"arguments too deep beside a token",
       R"({"id":6,"document":"d","command":"x|y","args":)" + nested(200) + "}", too_deep, 6, "d",
       DocumentToken::required},
      {"no command beside a token", R"({"id":6,"document":"d"})", bad_command, 6, "d",
       DocumentToken::required},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts with leftovers, as if from an earlier call. The reader must overwrite both fields
    // even when it refuses, or the answer would go to the wrong call or document.
    yf::CallAddress address{.id = "stale", .document = "stale"};
    auto call = yf::read_page_call(c.text, address, c.token);
    ASSERT_FALSE(call.ok());
    EXPECT_EQ(call.error().message, c.error);
    EXPECT_EQ(address.id, c.id);
    EXPECT_EQ(address.document, c.document);
  }
}

TEST(PageMessage, AnOversizedTextMeasuredByTheChannelGetsTheSameRefusal) {
  yf::CallAddress address;
  // One character over the bound, and all spaces, which is not JSON either. The matching message
  // therefore also shows that the size is judged before the text is parsed.
  auto call = yf::read_page_call(std::string(yf::kPageMessageBytes + 1, ' '), address);
  ASSERT_FALSE(call.ok());
  EXPECT_EQ(yf::oversized_page_call().message, call.error().message);
}

}  // namespace
