/*
 * Runs the ask-user and notify-user tools directly, with and without a callback. A missing or
 * failing callback still gives a successful answer built from the parameters, with the callback's
 * error text added to the map. A missing required text gives an error value instead, and that
 * error carries an answer map as well.
 */
#include "internal/service/skill/tools/user_interaction_tools.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "internal/service/skill/tools/tests/tool_test_support.h"
#include "internal/service/skill/tools/tool_result.h"
#include "pkg/platform/text.h"

namespace orbilune::service::skill::tools {
namespace {

using platform::Value;

TEST(AskUser, AnswersWithOrWithoutACallback) {
  // The 1.0 is there to be skipped: an option that is not text gets no key but still uses up its
  // position, so "a" and "c" arrive as option_0 and option_2.
  const Value::Map params{{"question", "which?"},
                          {"options", Value::List{"a", 1.0, "c"}},
                          {"default_value", "d"}};
  // With nobody to ask, default_value becomes the answer, and confirmed=false tells it from a real
  // reply. Without a default the text is empty.
  const auto alone = AskUserTool{}.Execute(platform::Context::Background(), params);
  ASSERT_TRUE(alone.has_value());
  EXPECT_EQ(*alone, Value(Value::Map{{"user_input", "d"}, {"timeout", false}, {"confirmed", false}}));
  const auto noDefault = AskUserTool{}.Execute(platform::Context::Background(), {{"question", "q"}});
  EXPECT_EQ(at(*noDefault, "user_input"), Value(""));

  Value::Map seen;
  const AskUserTool answering([&](const std::string& q, const Value::Map& options) -> platform::Result<std::string> {
    seen = options;
    return "picked " + q;
  });
  const auto answered = answering.Execute(platform::Context::Background(), params);
  ASSERT_TRUE(answered.has_value());
  EXPECT_EQ(*answered, Value(Value::Map{{"user_input", "picked which?"}, {"confirmed", true}}));
  EXPECT_EQ(seen, (Value::Map{{"option_0", "a"}, {"option_2", "c"}}));  // positions are not reused

  const AskUserTool failing([](const std::string&, const Value::Map&) -> platform::Result<std::string> {
    return platform::fail("no user");
  });
  // The callback's failure is not passed on as an error value: the default comes back with the
  // error text, and the confirmed key is left out.
  const auto failed = failing.Execute(platform::Context::Background(), params);
  ASSERT_TRUE(failed.has_value());
  EXPECT_EQ(*failed, Value(Value::Map{{"user_input", "d"}, {"timeout", false}, {"error", "no user"}}));
}

TEST(NotifyUser, ReportsSentUnlessTheCallbackFails) {
  const auto alone = NotifyUserTool({}, platform::systemClock()).Execute(platform::Context::Background(), {{"content", "hi"}});
  ASSERT_TRUE(alone.has_value());
  EXPECT_EQ(at(*alone, "sent"), Value(true));
  ASSERT_NE(at(*alone, "timestamp").getString(), nullptr);
  // Only the first ten characters, the date, are compared, because time passes between the tool's
  // clock reading and this one.
  const std::string today = platform::rfc3339Local(std::chrono::system_clock::now()).substr(0, 10);
  EXPECT_EQ(at(*alone, "timestamp").getString()->substr(0, 10), today);

  std::string type, content;
  Value data;
  const NotifyUserTool failing([&](const std::string& t, const std::string& c, const Value& d) -> platform::Result<void> {
    type = t, content = c, data = d;
    return platform::fail("screen off");
  }, platform::systemClock());
  // Data that is not a map reaches the callback as null, and a missing type reaches it as "info".
  const auto failed = failing.Execute(platform::Context::Background(), {{"content", "hi"}, {"data", "not a map"}});
  ASSERT_TRUE(failed.has_value());
  EXPECT_EQ(at(*failed, "sent"), Value(false));
  EXPECT_EQ(at(*failed, "error"), Value("screen off"));
  EXPECT_EQ(type, "info");
  EXPECT_EQ(content, "hi");
  EXPECT_TRUE(data.isNull());
}

TEST(UserTools, MissingRequiredTextComesBackInTheMapAndAsTheError) {
  struct Case {
    const char* message;
    platform::Result<Value> got;
  };
  // A question of the wrong type (1.0) counts as missing, just like an absent content.
  const Case cases[] = {
      {"缺少question参数", AskUserTool{}.Execute(platform::Context::Background(), {{"question", 1.0}})},
      {"缺少content参数", NotifyUserTool({}, platform::systemClock()).Execute(platform::Context::Background(), {})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    ASSERT_FALSE(c.got.has_value());
    EXPECT_EQ(c.got.error().message(), c.message);
    // The error is unwrapped to ResultWithError, so a caller can take the message from the error
    // or the same text from the map.
    const auto* both = platform::as<ResultWithError>(c.got.error());
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(both->result, Value(Value::Map{{"error", c.message}}));
  }
}

}  // namespace
}  // namespace orbilune::service::skill::tools
