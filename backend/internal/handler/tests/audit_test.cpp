/*
 * Tests the audit listing routes: the rows of one skill and the recent rows across skills. Rows
 * are logged through the same service object that the routes read from, and a fake clock shared
 * with it fixes their timestamps. Moving that clock between calls decides both the order of the
 * rows and which of them fall inside a time window. Limits and hours that are missing or unusable
 * must fall back to defaults.
 */
#include "internal/handler/audit.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <string>

#include "internal/handler/services.h"
#include "internal/handler/tests/handler_test_db.h"
#include "internal/service/skill/skill_audit_service.h"
#include "pkg/platform/clock.h"

namespace orbilune::handler {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// 2024-01-02T03:04:05Z
constexpr std::chrono::system_clock::time_point kStart{std::chrono::seconds(1704164645)};

// Rows written through the audit service, as the skill executor writes
// them, with the time on a fake clock.
class AuditRoutesTest : public testing::HandlerDbTest {
 protected:
  // The repositories must exist before the audit service is built on them. The clock is ready by
  // then, as its member initialiser runs when the fixture is constructed.
  void SetUp() override {
    HandlerDbTest::SetUp();
    audit = std::make_shared<service::skill::SkillAuditService>(repos.skillAudits, clock);
    Services services(cfg);
    services.skillAudit = audit;
    registerAuditRoutes(router, services);
  }

  // The allowed flag is written twice, as the row's own column and as "success" in the result.
  void logCall(const std::string& skill, const std::string& action, bool allowed = true) {
    platform::Value::Map args{{"path", platform::Value("a.txt")}};
    platform::Value::Map result{{"success", platform::Value(allowed)}};
    ASSERT_TRUE(audit->Log(skill, "agent-1", action, platform::Value(args), platform::Value(result), allowed));
  }
  json data(const std::string& target) {
    const auto reply = call("GET", target);
    EXPECT_EQ(reply.status, 200) << target << " " << reply.body;
    return json::parse(reply.body, nullptr, false)["data"];
  }

  std::shared_ptr<platform::FakeClock> clock = std::make_shared<platform::FakeClock>(kStart);
  std::shared_ptr<service::skill::SkillAuditService> audit;
};

TEST_F(AuditRoutesTest, OneSkillsRowsAreNewestFirstAtMostTheLimitElse50) {
  for (int i = 0; i < 55; ++i) {
    logCall("x", "call-" + std::to_string(i));
    // One second between rows gives each its own timestamp, so newest first has a single right
    // order. The last row, call-54, is logged 54 seconds after the start, at 03:04:59.
    clock->advance(1s);
  }
  // Logged later than all rows of x, so it would stand first if the listing did not filter by
  // skill.
  logCall("other", "not-listed");

  struct Case {
    std::string query;
    std::size_t rows;
  };
  // Text, zero and a negative number all count as no limit and give 50 rows.
  for (const Case& c : {Case{"", 50}, Case{"?limit=abc", 50}, Case{"?limit=0", 50}, Case{"?limit=-5", 50},
                        Case{"?limit=10", 10}}) {
    const auto rows = data("/audit/skills/x" + c.query);
    ASSERT_EQ(rows.size(), c.rows) << c.query;
    EXPECT_EQ(rows[0]["action"], "call-54") << c.query;
    // The last row shows which end was cut: with 50 of 55 rows it is call-5, and with 10 it is
    // call-45.
    EXPECT_EQ(rows[c.rows - 1]["action"], "call-" + std::to_string(55 - c.rows)) << c.query;
  }

  const auto reply = call("GET", "/audit/skills/x?limit=1");
  // The id is not known beforehand, so it is read from the answer and set into the expected text.
  // args and result are strings holding JSON, which is why their quotes are escaped.
  const std::string id = json::parse(reply.body)["data"][0]["id"];
  EXPECT_EQ(reply.body, R"({"data":[{"id":")" + id +
                            R"(","skill_id":"x","agent_id":"agent-1","action":"call-54","args":"{\"path\":\"a.txt\"}",)"
                            R"("result":"{\"success\":true}","allowed":true,"timestamp":"2024-01-02T03:04:59Z"}]})");
}

TEST_F(AuditRoutesTest, ASkillWithoutRowsAnswersAnEmptyList) {
  EXPECT_EQ(call("GET", "/audit/skills/nothing-here").body, R"({"data":[]})");
}

TEST_F(AuditRoutesTest, RecentRowsAreThoseOfTheLastDayByDefaultNewestFirst) {
  // The clock moves 23 + 22 + 2 + 1 = 48 hours in all. Seen from the end, the rows are 48, 25, 3
  // and 1 hours old, so a one-day window holds just the last two.
  logCall("a", "two-days-ago");
  clock->advance(23h);
  logCall("b", "25-hours-ago", false);
  clock->advance(22h);
  logCall("c", "three-hours-ago");
  clock->advance(2h);
  logCall("d", "an-hour-ago");
  clock->advance(1h);

  const auto actions = [&](const std::string& target) {
    std::vector<std::string> out;
    for (const auto& row : data(target)) out.push_back(row["action"]);
    return out;
  };
  using Actions = std::vector<std::string>;
  for (const char* defaulted : {"/audit/recent", "/audit/recent?hours=abc&limit=0", "/audit/recent?hours=-1"}) {
    EXPECT_EQ(actions(defaulted), (Actions{"an-hour-ago", "three-hours-ago"})) << defaulted;
  }
  EXPECT_EQ(actions("/audit/recent?hours=2"), (Actions{"an-hour-ago"}));
  // The oldest row lies exactly on the 48-hour edge. The limit of 3 keeps it out either way, so
  // the test does not depend on how the edge is treated.
  EXPECT_EQ(actions("/audit/recent?hours=48&limit=3"), (Actions{"an-hour-ago", "three-hours-ago", "25-hours-ago"}));
}

TEST_F(AuditRoutesTest, RecentRowsAreAtMost200WithoutALimit) {
  // The clock stands still, so all 205 rows are inside the window and only the default limit can
  // cut them to 200.
  for (int i = 0; i < 205; ++i) logCall("busy", "call");
  EXPECT_EQ(data("/audit/recent").size(), 200u);
}

}  // namespace
}  // namespace orbilune::handler
