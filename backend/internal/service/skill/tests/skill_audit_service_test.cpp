/*
 * Checks the skill audit log against a migrated database: rows go in through Log and come back,
 * newest first, through GetLogs, GetLogsByAgent and GetRecent. A fake clock stamps the rows, so
 * the cases set order and age by advancing it and never wait. The query cases pin default limits,
 * filters and the time window. The last case pins the stored text: arguments and result as JSON,
 * with credentials masked.
 */
#include "internal/service/skill/skill_audit_service.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "internal/service/tests/migrated_db.h"
#include "tests/harness/fixed_time.h"

namespace orbilune::service::skill {
namespace {

using namespace std::chrono_literals;
using platform::Value;

// The audit service is built from the database and the clock, and members are initialised in the
// order of declaration, so those two must stay above it.
class Audit : public ::testing::Test {
 protected:
  testing::MigratedDb store;
  std::shared_ptr<platform::FakeClock> clock =
      std::make_shared<platform::FakeClock>(orbilune::testing::kAt20240102);
  std::shared_ptr<SkillAuditService> audit = NewSkillAuditService(store.db, clock);

  // Logs n calls of skill by agent, one every step; their action is the index.
  void logCalls(const std::string& skill, const std::string& agent, int n, std::chrono::milliseconds step) {
    for (int i = 0; i < n; ++i) {
      // Moving the clock before each call gives every row its own time, which the strict order
      // check below depends on; the step must be above zero.
      clock->advance(step);
      ASSERT_TRUE(audit->Log(skill, agent, std::to_string(i), Value::map(), Value("ok"), true));
    }
  }
};

// The comparison is strict, so two rows with equal times fail. Lists of no or one row pass
// unchecked.
void expectNewestFirst(const std::vector<model::SkillAudit>& rows) {
  for (std::size_t i = 1; i < rows.size(); ++i) {
    EXPECT_TRUE(rows[i - 1].Timestamp.after(rows[i].Timestamp)) << "rows " << i - 1 << " and " << i;
  }
}

TEST_F(Audit, GetLogsDefaultsToFiftyNewestRowsOfTheSkill) {
  logCalls("other", "a1", 3, 1s);
  logCalls("s", "a1", 55, 250ms);  // fractions of a second must order too
  logCalls("s", "a2", 5, 250ms);

  // Zero and negative limits both mean the default of 50. The skill has 60 rows, so the page holds
  // the 5 of a2 and the newest 45 of a1.
  for (int64_t limit : {0, -3}) {
    const auto rows = audit->GetLogs("s", limit);
    ASSERT_TRUE(rows) << rows.error().message();
    ASSERT_EQ(rows->size(), 50u);
    EXPECT_EQ(rows->front().AgentID, "a2");
    EXPECT_EQ(rows->front().Action, "4");
    for (const auto& r : *rows) EXPECT_EQ(r.SkillID, "s");
    expectNewestFirst(*rows);
  }
  EXPECT_EQ(audit->GetLogs("s", 7)->size(), 7u);
  EXPECT_TRUE(audit->GetLogs("missing", 0)->empty());

  // The agent filter has to apply before the limit: a1 has 55 rows and fills the page, while
  // filtering the newest 50 afterwards would leave 45.
  const auto byAgent = audit->GetLogsByAgent("s", "a1", 0);
  ASSERT_TRUE(byAgent);
  ASSERT_EQ(byAgent->size(), 50u);
  EXPECT_EQ(byAgent->front().Action, "54");
  for (const auto& r : *byAgent) EXPECT_EQ(r.AgentID, "a1");
}

TEST_F(Audit, GetRecentDefaultsToTwoHundredRowsOfTheLastHours) {
  logCalls("old", "a", 2, 1s);
  clock->advance(25h);
  // The 220 calls take 220 x 1.5 s = 330 s, so they all lie within the last day, while the two
  // rows before the 25 hour jump do not.
  logCalls("s1", "a", 110, 1500ms);
  logCalls("s2", "a", 110, 1500ms);

  const auto rows = audit->GetRecent(24, 0);
  ASSERT_TRUE(rows) << rows.error().message();
  ASSERT_EQ(rows->size(), 200u);
  EXPECT_EQ(rows->front().SkillID, "s2");
  EXPECT_EQ(rows->front().Action, "109");
  for (const auto& r : *rows) EXPECT_NE(r.SkillID, "old");
  expectNewestFirst(*rows);

  EXPECT_EQ(audit->GetRecent(24, 500)->size(), 220u);
  // The old rows are about 25 hours and 6 minutes back, so a window of 26 hours takes in both and
  // gives 222.
  EXPECT_EQ(audit->GetRecent(26, 500)->size(), 222u);
  // The largest hour count must not overflow into a wrong start time; it has to act as a window
  // without a beginning.
  EXPECT_EQ(audit->GetRecent(std::numeric_limits<int64_t>::max(), 500)->size(), 222u);
  clock->advance(2h);
  EXPECT_EQ(audit->GetRecent(1, 0)->size(), 0u);
}

TEST_F(Audit, LogStoresArgumentsAndResultAsJsonWithCredentialsRedacted) {
  const Value::Map headers{{"Authorization", Value("Bearer sk-live-123")}, {"X-Api-Key", Value("k-1")},
                     {"Accept", Value("application/json")}};
  // Credentials sit at several depths: under headers, in a map inside a list, and as a key whose
  // value is itself a map. That last value is masked whole, not entry by entry.
  const Value args(Value::Map{{"url", Value("https://api.example.test/v1")},
                              {"headers", Value(headers)},
                              {"body", Value(Value::Map{{"items", Value(Value::List{Value(Value::Map{
                                                                       {"password", Value("hunter2")},
                                                                       {"count", Value(2.0)}})})}})},
                              {"access_token", Value(Value::Map{{"nested", Value("x")}})}});
  const Value result(Value::Map{{"status_code", Value(200)}, {"success", Value(true)}});
  ASSERT_TRUE(audit->Log("api_caller", "agent-1", "api_caller", args, result, true));
  ASSERT_TRUE(audit->Log("api_caller", "agent-1", "api_caller", Value::map(), Value("time-out after 60s"), false));
  ASSERT_TRUE(audit->Log("api_caller", "agent-1", "api_caller",
                         Value(Value::Map{{"n", Value(std::numeric_limits<double>::quiet_NaN())}}), Value(), false));

  const auto rows = audit->GetLogs("api_caller", 0);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 3u);
  // The newest row comes first, so the first call is at index 2. The clock is not advanced between
  // the calls, yet the latest must still lead.
  const model::SkillAudit& call = (*rows)[2];
  EXPECT_EQ(call.Args,
            R"({"access_token":"***","body":{"items":[{"count":2,"password":"***"}]},)"
            R"("headers":{"Accept":"application/json","Authorization":"***","X-Api-Key":"***"},)"
            R"("url":"https://api.example.test/v1"})");
  EXPECT_EQ(call.Result, R"({"status_code":200,"success":true})");
  EXPECT_TRUE(call.Allowed);
  EXPECT_EQ(call.AgentID, "agent-1");
  // A UUID written with its hyphens has 36 characters.
  EXPECT_EQ(call.ID.size(), 36u);
  EXPECT_EQ(call.Timestamp.driverText(), "2024-01-02 03:04:05+00:00");
  // The caller's own value keeps its secrets.
  EXPECT_EQ(*args.find("headers")->find("Authorization")->getString(), "Bearer sk-live-123");

  // A plain text result is stored as a JSON string, quotes included, and an empty Value as null.
  EXPECT_EQ((*rows)[1].Result, R"("time-out after 60s")");
  EXPECT_FALSE((*rows)[1].Allowed);
  EXPECT_EQ((*rows)[0].Args, "");  // NaN has no JSON; the row is still written
  EXPECT_EQ((*rows)[0].Result, "null");
}

}  // namespace
}  // namespace orbilune::service::skill
