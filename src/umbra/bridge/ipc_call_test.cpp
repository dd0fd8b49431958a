/*
 * Tests parse_ipc_call on well-formed and malformed call bodies. It checks that a missing args is
 * read as an empty object and a missing key as an empty string. Each rejection yields "invalid
 * command call: " followed by one reason. The nesting count must skip brackets inside strings.
 */
#include "umbra/bridge/ipc_call.h"

#include <gtest/gtest.h>

namespace umbra {
namespace {

TEST(ParseIpcCall, ReadsAWellFormedCall) {
  auto call =
      parse_ipc_call(R"({"id":7,"cmd":"plugin:window|minimize","args":{"a":[1]},"key":"k"})");
  ASSERT_TRUE(call) << call.error().message;
  EXPECT_EQ(call->id, 7u);
  EXPECT_EQ(call->cmd, "plugin:window|minimize");
  EXPECT_EQ(call->args, Json::parse(R"({"a":[1]})"));
  EXPECT_EQ(call->key, "k");
}

// Missing arguments are read as an empty object, and a missing key as an empty string, not as
// errors.
TEST(ParseIpcCall, MissingArgsAndKeyAreEmpty) {
  auto call = parse_ipc_call(R"({"id":1,"cmd":"x"})");
  ASSERT_TRUE(call);
  EXPECT_TRUE(call->args.is_object());
  EXPECT_TRUE(call->args.empty());
  EXPECT_EQ(call->key, "");
}

// An escaped surrogate pair decodes to one four-byte UTF-8 character, here U+1F600.
TEST(ParseIpcCall, EscapedSurrogatePairsAreOneCharacter) {
  auto call = parse_ipc_call(R"({"id":1,"cmd":"x","args":{"a":"\ud83d\ude00"}})");
  ASSERT_TRUE(call) << call.error().message;
  EXPECT_EQ(call->args["a"], "\xf0\x9f\x98\x80");
}

TEST(ParseIpcCall, RejectsMalformedBodiesWithAnError) {
  // kMaxIpcNesting + 1 arrays inside the args object give 131 levels in all, which exceeds 128.
  const std::string deep =
      std::string(kMaxIpcNesting + 1, '[') + std::string(kMaxIpcNesting + 1, ']');
  const std::string deep_args = R"({"id":1,"cmd":"x","args":{"a":)" + deep + "}}";
  // The string alone fills the limit, so the wrapper bytes push the body over it.
  const std::string huge =
      R"({"id":1,"cmd":"x","args":{"a":")" + std::string(kMaxIpcBodyBytes, 'a') + "\"}}";
  // A negative or fractional id is a number but not an unsigned one, so it counts as a missing id.
  // "4e444044" overflows while parsing, before the object check, so its reason is the range error.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "not JSON"},
      {"not json", "not JSON"},
      {"[1,2]", "not a JSON object"},
      {"7", "not a JSON object"},
      {"\"text\"", "not a JSON object"},
      {"{\"id\":1,\"cmd\":\"x\"", "not JSON"},
      {"{}", "missing callback id"},
      {R"({"id":"1","cmd":"x"})", "missing callback id"},
      {R"({"id":-1,"cmd":"x"})", "missing callback id"},
      {R"({"id":1.5,"cmd":"x"})", "missing callback id"},
      {R"({"id":1})", "missing command name"},
      {R"({"id":1,"cmd":7})", "missing command name"},
      {R"({"id":1,"cmd":""})", "missing command name"},
      {R"({"id":1,"cmd":"x","args":[1]})", "arguments must be an object"},
      {R"({"id":1,"cmd":"x","args":"a"})", "arguments must be an object"},
      {"{\"id\":1,\"cmd\":\"\xff\xfe\"}", "not valid UTF-8"},
      {R"({"id":1,"cmd":"x","args":{"a":"\ud800"}})", "a text holds a lone surrogate"},
      {R"({"id":1,"cmd":"x","args":{"a":"\udc00\ud800"}})", "a text holds a lone surrogate"},
      {R"({"id":1,"cmd":"x","args":{"a":"\ud800x"}})", "a text holds a lone surrogate"},
      {"4e444044", "a number is out of range"},
      {R"({"id":1,"cmd":"x","args":{"a":-1e400}})", "a number is out of range"},
      {deep_args, "nested too deeply"},
      {huge, "message too large"},
  };
  for (const auto& [body, error] : cases) {
    SCOPED_TRACE(body.substr(0, 60));
    auto call = parse_ipc_call(body);
    ASSERT_FALSE(call);
    // Every rejection has the same prefix followed by one reason.
    EXPECT_EQ(call.error().message, "invalid command call: " + error);
  }
}

// This is 256 brackets inside a string, then an escaped quote and one more bracket. The count must
// also treat the escaped quote as part of the string.
TEST(ParseIpcCall, BracketsInsideStringsDoNotCountAsNesting) {
  std::string text(kMaxIpcNesting * 2, '[');
  // If the depth count counted these brackets, this call would fail as nested too deeply.
  auto call = parse_ipc_call(R"({"id":1,"cmd":"x","args":{"a":")" + text + R"(\"["}})");
  ASSERT_TRUE(call) << call.error().message;
}

}  // namespace
}  // namespace umbra
