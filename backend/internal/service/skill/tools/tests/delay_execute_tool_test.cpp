#include "internal/service/skill/tools/delay_execute_tool.h"

#include <gtest/gtest.h>

#include <chrono>

#include "internal/service/skill/tools/tool_result.h"

namespace orbilune::service::skill::tools {
namespace {

using platform::Value;
using namespace std::chrono_literals;

TEST(DelayExecute, WaitsSecondsPlusMillis) {
  struct Case {
    Value::Map params;
    int64_t waitMs;
  };
  const Case cases[] = {
      {{}, 0},
      {{{"delay_seconds", int64_t{1}}, {"delay_millis", int64_t{500}}}, 1500},
      {{{"delay_seconds", 1.0}, {"delay_millis", int64_t{-5}}}, 0},  // a double and a negative count as 0
      {{{"delay_millis", int64_t{20}}}, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.waitMs);
    const auto start = std::chrono::steady_clock::now();
    const auto got = DelayExecuteTool{}.Execute(platform::Context::Background(), c.params);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, Value(Value::Map{{"delayed", true}, {"wait_time", c.waitMs}, {"executed", false}}));
    EXPECT_GE(took, std::chrono::milliseconds(c.waitMs));
  }
}

TEST(DelayExecute, AShorterContextEndsTheWaitWithItsError) {
  auto [ctx, cancel] = platform::WithTimeout(platform::Context::Background(), 50ms);
  const auto start = std::chrono::steady_clock::now();
  const auto got = DelayExecuteTool{}.Execute(ctx, {{"delay_seconds", int64_t{30}}});
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);  // ended by the context, not the delay
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message(), "context deadline exceeded");
  EXPECT_TRUE(platform::is(got.error(), platform::ErrDeadlineExceeded()));
  const auto* both = platform::as<ResultWithError>(got.error());
  ASSERT_NE(both, nullptr);
  EXPECT_EQ(both->result, Value(Value::Map{{"delayed", false}, {"wait_time", int64_t{0}}, {"executed", false}}));
  cancel();
}

}  // namespace
}  // namespace orbilune::service::skill::tools
