// The bounds of a page's call message: hostile texts are refused with a clear message, the id is
// kept whenever it could be read, and nothing deep is ever built (the sanitizers would report
// the recursion of copying or destroying it).
#include <gtest/gtest.h>

#include <string>

#include <yf/page_message.hpp>

namespace {

using yf::Json;

// nested(2, "1") gives "[[1]]". With no inner text the innermost list is empty, and the depth is
// still the full count.
std::string nested(std::size_t depth, std::string_view inner = "") {
  return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

// The arguments are pasted in unquoted, so they must be JSON text themselves. The id is 3 in each
// such call, which is the id the refusals below expect back.
std::string call_with_args(std::string_view args) {
  return R"({"id":3,"command":"app|version","args":)" + std::string(args) + "}";
}

TEST(PageMessage, CallsWithinTheBoundsAreRead) {
  Json id;
  auto call = yf::read_page_call(call_with_args(R"({"a":[1,"二"]})"), id);
  ASSERT_TRUE(call.ok()) << call.error().message;
  EXPECT_EQ(call->id, 3);
  EXPECT_EQ(call->command, "app|version");
  EXPECT_EQ(call->args, (Json{{"a", {1, "二"}}}));

  auto named = yf::read_page_call(R"({"id":"k-1","command":"x|y"})", id);
  ASSERT_TRUE(named.ok());
  EXPECT_EQ(named->id, "k-1");
  // Leaving out the arguments is allowed and reads as null.
  EXPECT_TRUE(named->args.is_null());

  // The deepest nesting that passes: the call object itself is the first level.
  auto deepest = yf::read_page_call(call_with_args(nested(yf::kPageMessageDepth - 1)), id);
  // 63 lists inside the call object make 64 levels, exactly the limit. The first refused case
  // below uses one list more, which makes 65.
  EXPECT_TRUE(deepest.ok());
}

TEST(PageMessage, HostileMessagesAreRefusedClearly) {
  const std::string too_deep = "malformed call: nested deeper than 64 levels";
  const std::string bad_id =
      "malformed call: 'id' must be an integer or a string of at most 64 bytes";
  const std::string bad_command = "malformed call: 'command' must be a string of at most 128 bytes";
  struct Case {
    std::string name;
    std::string text;
    std::string error;
    Json id;  // what the refusal answers to
  };
  // The id column shows what can still be answered. Arguments that are too deep keep the id 3, but
  // a text over the size bound gives null although it contains "id":1, and so does a cut-off text
  // with "id":4. The length cases lie one past their limits: 65 bytes for an id and 129 for a
  // command. 9007199254740993 is 2^53 + 1, the first integer a double can't hold exactly.
  const Case cases[] = {
      {"arguments one level too deep", call_with_args(nested(yf::kPageMessageDepth)), too_deep, 3},
      {"arguments 200000 deep", call_with_args(nested(200000)), too_deep, 3},
      {"objects 100000 deep", call_with_args([] {
         // Builds 100000 objects, each the value of the one around it, so the limit is tested for
         // objects as well as lists.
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from a value no case expects, so the last check fails if a refusal leaves the
    // caller's id untouched instead of setting it, to null where no usable id was read.
    Json id = "stale";
    auto call = yf::read_page_call(c.text, id);
    ASSERT_FALSE(call.ok());
    EXPECT_EQ(call.error().message, c.error);
    EXPECT_EQ(id, c.id);
  }
}

}  // namespace
