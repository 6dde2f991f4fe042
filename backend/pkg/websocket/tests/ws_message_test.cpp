/*
 * Pins the JSON form of WSMessage in both directions: exact bytes on encoding, field by field on
 * decoding, and an error for frames that do not fit. Encoded text is compared whole, so a change
 * in key order, escaping or number spelling fails a test.
 */
#include "pkg/websocket/ws_message.h"

#include <gtest/gtest.h>

#include <string>

namespace orbilune::websocket {
namespace {

TEST(WSMessage, EncodesEveryKeyInOrderWithNullPayloadWhenAbsent) {
  WSMessage m;
  m.Type = "pong";
  m.Seq = 7;
  m.Time = "2026-12-16T03:00:00Z";
  EXPECT_EQ(encodeWSMessage(m),
            R"({"type":"pong","room":"","from":"","content":"","id":"","payload":null,"seq":7,"time":"2026-12-16T03:00:00Z"})");
}

TEST(WSMessage, EncodesPayloadAsCompactRawJsonAndTextsAsGoDoes) {
  WSMessage m;
  m.Type = "ai_reply";
  m.Room = "p1";
  m.From = "协调者";
  m.Content = "a<b & \"c\"";
  m.ID = "ai-3";
  // White space between tokens must go while the space inside "x <y>" stays. 1.50 and 2e3 must
  // keep their spelling, which a round trip through doubles would lose.
  m.Payload = "{ \"content\" : \"x <y>\",\n \"n\": [1.50, 2e3] }";
  m.Seq = -3;
  EXPECT_EQ(encodeWSMessage(m),
            R"({"type":"ai_reply","room":"p1","from":"协调者","content":"a\u003cb \u0026 \"c\"","id":"ai-3",)"
            R"("payload":{"content":"x \u003cy\u003e","n":[1.50,2e3]},"seq":-3,"time":""})");
}

TEST(WSMessage, DecodesLikeGoIgnoringUnknownAndMissingKeys) {
  struct Case {
    const char* text;
    // Fields a row does not name keep their defaults, so the comparisons below also show that
    // missing, null and unknown keys set nothing.
    WSMessage want;
  };
  const Case cases[] = {
      {R"({"type":"chat","room":"p1","content":"hi","sender_type":"user","x":1})",
       {.Type = "chat", .Room = "p1", .Content = "hi"}},
      {R"({"type":"ping","timestamp":1734300000000})", {.Type = "ping"}},
      {R"({"TYPE":"join","Room":"p2","seq":9,"from":null})", {.Type = "join", .Room = "p2", .Seq = 9}},
      {R"({"type":"task","room":"r","payload":{"project_id": "p", "type":"t"}})",
       {.Type = "task", .Room = "r", .Payload = R"({"project_id": "p", "type":"t"})"}},
      {R"({"seq":-9223372036854775808,"time":"t","id":"i"})",
       {.ID = "i", .Seq = INT64_MIN, .Time = "t"}},
      {"null", {}},
  };
  for (const Case& c : cases) {
    auto got = decodeWSMessage(c.text);
    // Stops here on failure, since the lines below dereference the result.
    ASSERT_TRUE(got) << c.text << ": " << got.error().message();
    EXPECT_EQ(got->Type, c.want.Type) << c.text;
    EXPECT_EQ(got->Room, c.want.Room) << c.text;
    EXPECT_EQ(got->From, c.want.From) << c.text;
    EXPECT_EQ(got->Content, c.want.Content) << c.text;
    EXPECT_EQ(got->ID, c.want.ID) << c.text;
    EXPECT_EQ(got->Payload, c.want.Payload) << c.text;
    EXPECT_EQ(got->Seq, c.want.Seq) << c.text;
    EXPECT_EQ(got->Time, c.want.Time) << c.text;
  }
}

// seq must be written as an integer: 7.0 and 1e2 are refused though their values are whole, and
// 9223372036854775808 is one past the largest int64. Text fields refuse numbers and objects
// instead of converting them.
TEST(WSMessage, RefusesFramesOfAnotherShape) {
  for (const char* text : {
           "{not json",
           "",
           R"(["type","ping"])",
           R"("ping")",
           R"({"type":"ping","seq":"7"})",
           R"({"type":"ping","seq":7.5})",
           R"({"type":"ping","seq":7.0})",
           R"({"type":"ping","seq":1e2})",
           R"({"type":"ping","seq":9223372036854775808})",
           R"({"type":"ping","seq":true})",
           R"({"type":1})",
           R"({"type":"chat","content":{"text":"hi"}})",
       }) {
    EXPECT_FALSE(decodeWSMessage(text)) << text;
  }
}

}  // namespace
}  // namespace orbilune::websocket
