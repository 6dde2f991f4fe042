/*
 * Runs the error handling tool over a table of parameter maps and compares the whole answer map
 * together with the notices it sent. Each row runs twice, once with a notifier that records its
 * calls and once without, to show that the decision does not depend on who listens. A second test
 * covers the one input that makes the call itself fail, a missing error_msg.
 */
#include "internal/service/skill/tools/error_handle_tool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/service/skill/tools/tool_result.h"

namespace orbilune::service::skill::tools {
namespace {

using platform::Value;

// One captured notifier call. The defaulted equality lets whole vectors be compared, so the count,
// order, level, text and data of the notices all have to match.
struct Notice {
  std::string level, message;
  Value::Map data;
  friend bool operator==(const Notice&, const Notice&) = default;
};

TEST(ErrorHandle, DecidesByErrorTypeAndNotifiesWhereTheTableSays) {
  struct Case {
    Value::Map params;
    const char* action;
    bool shouldStop;
    std::vector<Notice> notices;
  };
  const Value::Map data{{"tool_name", "t"}, {"step_id", "s"}, {"error_msg", "bad"}};
  const Value::Map base{{"tool_name", "t"}, {"step_id", "s"}, {"error_msg", "bad"}};
  // Adds keys to a copy of base, so base itself stays free of error_type and can serve as the case
  // for the default decision.
  const auto with = [&](Value::Map extra) {
    Value::Map p = base;
    p.insert(extra.begin(), extra.end());
    return p;
  };
  // The limit is tested before the count is raised. With no max_retries given, a count of 2 still
  // answers retry_3, while 3 stops the run. With max_retries 1, a count of 1 already stops it. An
  // unknown type such as abort also stops, but sends no notice.
  const Case cases[] = {
      {with({{"error_type", "retry"}}), "retry_1", false, {}},
      {with({{"error_type", "retry"}, {"retry_count", int64_t{2}}}), "retry_3", false, {}},
      {with({{"error_type", "retry"}, {"retry_count", int64_t{3}}}), "max_retries_exceeded", true,
       {{"error", "工具 t 执行失败，已达到最大重试次数: bad", data}}},
      {with({{"error_type", "retry"}, {"retry_count", 5.0}}), "retry_1", false, {}},  // a double counts as 0
      {with({{"error_type", "retry"}, {"retry_count", int64_t{1}}, {"max_retries", int64_t{1}}}),
       "max_retries_exceeded", true, {{"error", "工具 t 执行失败，已达到最大重试次数: bad", data}}},
      {with({{"error_type", "ignore"}}), "error_ignored", false, {}},
      {base, "notification_sent", false, {{"error", "工具 t 执行异常: bad", data}}},
      {with({{"error_type", "rollback"}}), "rollback_executed", true, {{"warning", "工具 t 执行失败，执行回滚: bad", data}}},
      {with({{"error_type", "abort"}}), "unknown_action", true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    const Value want = Value::Map{{"handled", true}, {"action", c.action}, {"should_stop", c.shouldStop}};
    std::vector<Notice> notices;
    // The notices are compared right after Execute returns, so the tool has to call the notifier
    // before it returns, not later from another task.
    const ErrorHandleTool notifying([&](const std::string& level, const std::string& message, const Value::Map& d) {
      notices.push_back({level, message, d});
    });
    const auto got = notifying.Execute(platform::Context::Background(), c.params);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, want);
    EXPECT_EQ(notices, c.notices);
    // Without a notifier the decision is the same.
    const auto silent = ErrorHandleTool{}.Execute(platform::Context::Background(), c.params);
    ASSERT_TRUE(silent.has_value());
    EXPECT_EQ(*silent, want);
  }
}

TEST(ErrorHandle, MissingErrorMsgComesBackInTheMapAndAsTheError) {
  const auto got = ErrorHandleTool{}.Execute(platform::Context::Background(), {{"error_type", "retry"}});
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message(), "缺少error_msg参数");
  // The failure also carries the map a caller would otherwise have got, with handled set to false,
  // so callers can read either form.
  const auto* both = platform::as<ResultWithError>(got.error());
  ASSERT_NE(both, nullptr);
  EXPECT_EQ(both->result, Value(Value::Map{{"handled", false}, {"error", "缺少error_msg参数"}}));
}

}  // namespace
}  // namespace orbilune::service::skill::tools
