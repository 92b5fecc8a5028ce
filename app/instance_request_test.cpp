/*
 * Checks the JSON lines that carry a request and its reply, and the router that turns one into the
 * other. The parsers take a line without its closing newline and answer nullopt for input that
 * breaks the format. The formatters end their line with a newline, so the round-trip tests cut off
 * the last byte before they parse it again. The router cases register handlers first and then call
 * handle, which answers with a failed response when no handler matches or the handler throws.
 */
#include "app/instance_request.h"

#include <gtest/gtest.h>

#include <string>

namespace tessary {
namespace {

// Spaces around the object and the order of the keys make no difference, and a request without
// "arguments" equals one with an empty list.
TEST(InstanceRequestTest, ReadsWellFormedRequests) {
  struct Case {
    std::string line;
    InstanceRequest expected;
  };
  const Case cases[] = {
      {R"({"command":"show-settings"})", {"show-settings", {}}},
      {R"(  {"arguments":[],"command":"arrange"} )", {"arrange", {}}},
      {R"({"command":"authorize","arguments":["/home/a/桌面","x y"]})",
       {"authorize", {"/home/a/桌面", "x y"}}},
      {R"({"command":"a1-b"})", {"a1-b", {}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseInstanceRequest(c.line), c.expected) << c.line;
  }
}

TEST(InstanceRequestTest, RefusesEverythingElse) {
  // One letter past the limit. The letters themselves are valid, so the length alone has to cause
  // the refusal.
  const std::string tooLongCommand = std::string(R"({"command":")") +
                                     std::string(kMaxInstanceCommandBytes + 1, 'a') + "\"}";
  // The argument by itself fills the whole line limit, so the JSON around it pushes the line over.
  const std::string tooLongLine = std::string(R"({"command":"a","arguments":[")") +
                                  std::string(kMaxInstanceLineBytes, 'x') + "\"]}";
  std::string manyArguments = R"({"command":"a","arguments":[)";
  // The bound is inclusive, so this adds kMaxInstanceArguments + 1 items; the first one goes in
  // without a comma.
  for (std::size_t i = 0; i <= kMaxInstanceArguments; ++i) manyArguments += i ? ",\"x\"" : "\"x\"";
  manyArguments += "]}";
  // In order: text that is no object, bad command names, wrong types, unknown or repeated keys, a
  // NUL written as an escape, a byte that is not UTF-8, text after the object, a missing brace,
  // and the three size limits.
  const std::string lines[] = {
      "",
      "show-settings",
      "[]",
      R"("show-settings")",
      R"({})",
      R"({"command":""})",
      R"({"command":"Show"})",
      R"({"command":"1abc"})",
      R"({"command":"show settings"})",
      R"({"command":"show/settings"})",
      R"({"command":7})",
      R"({"command":"a","extra":1})",
      R"({"command":"a","command":"b"})",
      R"({"command":"a","arguments":"x"})",
      R"({"command":"a","arguments":[1]})",
      R"({"command":"a","arguments":[["x"]]})",
      R"({"command":"a","arguments":["a\u0000b"]})",
      "{\"command\":\"a\",\"arguments\":[\"\xff\"]}",
      R"({"command":"a"} {"command":"b"})",
      R"({"command":"a"}x)",
      R"({"command":"a")",
      tooLongCommand,
      tooLongLine,
      manyArguments,
  };
  for (const std::string& line : lines) {
    EXPECT_EQ(parseInstanceRequest(line), std::nullopt) << line.substr(0, 80);
  }
}

TEST(InstanceRequestTest, FormattedLinesReadBack) {
  // The quote and the newline must be escaped on the way out, or the newline would end the line
  // early.
  const InstanceRequest request{"authorize", {"/home/a/\"q\"\n", "桌面"}};
  const std::string line = formatInstanceRequest(request);
  ASSERT_EQ(line.back(), '\n');
  // The first newline found is the last byte, so none is left inside the JSON.
  EXPECT_EQ(line.find('\n'), line.size() - 1);
  EXPECT_EQ(parseInstanceRequest(std::string_view(line).substr(0, line.size() - 1)), request);

  // The first note holds a backslash followed by "t", which must come back as two characters and
  // not as a tab.
  for (const InstanceResponse& response :
       {InstanceResponse{true, "已按加入日期整理主屏幕桌面\n"},
        InstanceResponse{true, "done", {"left out: /a\\tb", "and 3 more\n"}}}) {
    const std::string reply = formatInstanceResponse(response);
    EXPECT_EQ(reply.find('\n'), reply.size() - 1);
    EXPECT_EQ(parseInstanceResponse(std::string_view(reply).substr(0, reply.size() - 1)), response);
  }
  // Without notes the reply is written as before.
  EXPECT_EQ(formatInstanceResponse({true, "m"}).find("notes"), std::string::npos);
}

TEST(InstanceRequestTest, ResponsesAreReadStrictly) {
  EXPECT_EQ(parseInstanceResponse(R"({"ok":false,"message":"m"})"), (InstanceResponse{false, "m"}));
  EXPECT_EQ(parseInstanceResponse(R"({"notes":["a","b"],"ok":true,"message":"m"})"),
            (InstanceResponse{true, "m", {"a", "b"}}));
  // "ok" has to be a boolean and "message" a string that is present. An empty "notes" list is
  // refused too, in step with the formatter, which leaves the key out when there are no notes.
  for (const char* line : {R"({"ok":1,"message":"m"})", R"({"ok":true})",
                           R"({"ok":true,"message":"m","x":1})", R"({"ok":true,"message":2})",
                           R"({"ok":true,"ok":true})", R"({"ok":true,"message":"m","notes":[]})",
                           R"({"ok":true,"message":"m","notes":"n"})",
                           R"({"ok":true,"message":"m","notes":["n",1]})",
                           R"({"ok":true,"message":"m","notes":["n"],"x":1})",
                           R"({"ok":true,"notes":["n"],"x":1})"}) {
    EXPECT_EQ(parseInstanceResponse(line), std::nullopt) << line;
  }
}

TEST(InstanceRequestTest, ReplyWithInvalidUtf8IsStillOneValidLine) {
  const std::string reply = formatInstanceResponse({false, "bad \xff byte"});
  // Checks only that the reply can be parsed; what the bad byte turns into is left open.
  EXPECT_TRUE(parseInstanceResponse(std::string_view(reply).substr(0, reply.size() - 1)));
}

TEST(InstanceRequestRouterTest, RoutesByCommandAndAnswersUnknownOnes) {
  InstanceRequestRouter router;
  std::vector<std::string> seen;
  router.add("show-settings", [&](const InstanceRequest& r) {
    seen.push_back(r.command);
    return InstanceResponse{true, "shown"};
  });
  // Throws an int, so a handler guard that caught only std::exception would let it through.
  router.add("explode", [](const InstanceRequest&) -> InstanceResponse { throw 1; });

  EXPECT_EQ(router.handle({"show-settings", {}}), (InstanceResponse{true, "shown"}));
  EXPECT_EQ(seen, std::vector<std::string>{"show-settings"});
  const InstanceResponse unknown = router.handle({"arrange", {}});
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.message, "unknown command: arrange");
  EXPECT_FALSE(router.handle({"explode", {}}).ok);
}

}  // namespace
}  // namespace tessary
