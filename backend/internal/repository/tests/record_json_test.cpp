#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

#include "internal/repository/record_json.h"
#include "internal/repository/tests/repo_fixture.h"

namespace orbilune::repository::testing {
namespace {

using model::DateTime;
using model::RawJson;

constexpr int64_t k20240102 = 1704164645;  // 2024-01-02T03:04:05Z

// ------------------------------------------------------------ writing

TEST(RecordJson, RawBytesThatAreNotJsonFailTheWholeRecord) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string want;  // the syntax error; empty when the bytes are written as they are
  };
  const Case cases[] = {
      {"object with its own spacing", " {\"b\": 1,  \"a\":[ ]} ", ""},
      {"invalid UTF-8 inside a string", "\"caf\xe9\"", ""},
      {"plain text", "plain text", "invalid character 'p' looking for beginning of value"},
      {"cut short", "{\"a\":", "unexpected end of JSON input"},
      {"white space only", " \n", "unexpected end of JSON input"},
      {"two values", "{} {}", "invalid character '{' after top-level value"},
      {"single quotes", "{'a':1}", "invalid character '\\'' looking for beginning of object key string"},
      {"missing colon", "{\"a\" 1}", "invalid character '1' after object key"},
      {"missing comma", "[1 2]", "invalid character '2' after array element"},
      {"trailing comma", "{\"a\":1,}", "invalid character '}' looking for beginning of object key string"},
      {"tab inside a string", "\"a\tb\"", "invalid character '\\t' in string literal"},
      {"bad escape", "\"\\q\"", "invalid character 'q' in string escape code"},
      {"bare fraction point", "1.x", "invalid character 'x' after decimal point in numeric literal"},
      {"latin-1 byte", "\xe9", "invalid character '\xc3\xa9' looking for beginning of value"},
      {"control byte", "\x01", "invalid character '\\x01' looking for beginning of value"},
  };
  // Every raw field of every record that has one, optional or not.
  const std::vector<std::pair<const char*, std::function<platform::Result<std::string>(const RawJson&)>>> fields = {
      {"task payload", [](const RawJson& b) { return toJson(Task{.Payload = b}); }},
      {"task result", [](const RawJson& b) { return toJson(Task{.Payload = RawJson("{}"), .Result = b}); }},
      {"skill definition", [](const RawJson& b) { return toJson(Skill{.Definition = b}); }},
      {"agent-skill config", [](const RawJson& b) { return toJson(AgentSkill{.Config = b}); }},
      {"skill in a list", [](const RawJson& b) {
         return toJson(std::vector<Skill>{Skill{.ID = "ok"}, Skill{.Definition = b}});
       }},
  };
  for (const auto& c : cases) {
    for (const auto& [field, write] : fields) {
      SCOPED_TRACE(std::string(c.name) + " in the " + field);
      const auto out = write(RawJson(c.bytes));
      if (c.want.empty()) {
        ASSERT_TRUE(out.has_value()) << out.error().message();
        EXPECT_NE(out->find(":" + c.bytes), std::string::npos) << *out;
      } else {
        ASSERT_FALSE(out.has_value()) << *out;
        EXPECT_EQ(out.error().message(), "json: error calling MarshalJSON for type json.RawMessage: " + c.want);
      }
    }
  }
}

class RecordJsonRepo : public RepoTest {};

TEST_F(RecordJsonRepo, AStoredSkillDefinitionThatIsNotJsonFailsItsJson) {
  // The storage layer takes any bytes; only the JSON writer notices.
  Skill s{.ID = "s", .Name = "broken", .Definition = RawJson("plain text"), .Enabled = true};
  ASSERT_TRUE(repos.skills->Create(ctx, s));
  const auto stored = repos.skills->GetByID(ctx, "s");
  ASSERT_TRUE(stored && stored->has_value());
  EXPECT_EQ((*stored)->Definition, RawJson("plain text"));
  EXPECT_FALSE(toJson(**stored).has_value());
  const auto all = repos.skills->List(ctx, false);
  ASSERT_TRUE(all);
  const auto listed = toJson(*all);
  ASSERT_FALSE(listed.has_value()) << *listed;
  EXPECT_EQ(listed.error().message(),
            "json: error calling MarshalJSON for type json.RawMessage: "
            "invalid character 'p' looking for beginning of value");
}

// ------------------------------------------------------------ reading

TEST_F(RecordJsonRepo, AClientNullPayloadIsStoredAsTheFourCharactersNull) {
  auto t = taskFromJson(R"({"project_id":"p","type":"t","payload":null})");
  ASSERT_TRUE(t) << t.error().message();
  EXPECT_EQ(t->Payload, RawJson("null"));
  ASSERT_TRUE(repos.tasks->Create(ctx, *t));
  const orm::Params id = {t->ID};
  EXPECT_EQ(column("SELECT typeof(payload) FROM tasks WHERE id = ?", id).bytes(), "blob");
  EXPECT_EQ(column("SELECT payload = CAST('null' AS BLOB) FROM tasks WHERE id = ?", id).int64(), 1);
  const auto back = repos.tasks->GetByID(ctx, t->ID);
  ASSERT_TRUE(back && back->has_value());
  EXPECT_NE(toJson(**back).value().find(R"("payload":null)"), std::string::npos);

  // No payload key at all is no bytes, which the not-null column refuses.
  auto bare = taskFromJson(R"({"project_id":"p","type":"t"})");
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->Payload.has_value());
  const auto refused = repos.tasks->Create(ctx, *bare);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(sqliteCode(refused.error()), SQLITE_CONSTRAINT_NOTNULL);
}

TEST(TaskFromJson, KeepsRawTextsExactlyAndReadsTheRestLeniently) {
  auto t = taskFromJson(R"({"ID":"t1","project_id":"p","assignee_id":null,"type":"code","Status":"running",)"
                        R"("priority":9,"retry_count":1,"max_retries":3,"payload": {"b": 1,  "a":[ ]} ,)"
                        R"("result":"done","error":"","output_address":null,"created_at":"2024-01-02T03:04:05Z",)"
                        R"("started_at":"2024-01-02T05:04:05.25+02:00","completed_at":null,"extra":[1]})");
  ASSERT_TRUE(t) << t.error().message();
  EXPECT_EQ(t->ID, "t1");
  EXPECT_EQ(t->ProjectID, "p");
  EXPECT_FALSE(t->AssigneeID.has_value());
  EXPECT_EQ(t->Type, "code");
  EXPECT_EQ(t->Status, "running");
  EXPECT_EQ(t->Priority, 9);
  EXPECT_EQ(t->RetryCount, 1);
  EXPECT_EQ(t->MaxRetries, 3);
  EXPECT_EQ(t->Payload, RawJson(R"({"b": 1,  "a":[ ]})"));
  EXPECT_EQ(t->Result, RawJson(R"("done")"));
  EXPECT_EQ(t->Error, "");  // present though empty
  EXPECT_FALSE(t->OutputAddress.has_value());
  EXPECT_EQ(t->CreatedAt, DateTime::fromUnix(k20240102, 0, 0));
  ASSERT_TRUE(t->StartedAt.has_value());
  EXPECT_EQ(*t->StartedAt, DateTime::fromUnix(k20240102, 250000000, 7200));
  EXPECT_FALSE(t->CompletedAt.has_value());

  for (const char* empty : {"{}", "null", R"({"created_at":null,"payload":{}})"}) {
    SCOPED_TRACE(empty);
    auto e = taskFromJson(empty);
    ASSERT_TRUE(e) << e.error().message();
    EXPECT_TRUE(e->CreatedAt.isZero());
    EXPECT_FALSE(e->StartedAt.has_value());
    EXPECT_FALSE(e->AssigneeID.has_value());
  }
}

TEST(TaskFromJson, BadInputFailsTheWholeRead) {
  const auto timeError = [](const char* json) { return DateTime().UnmarshalJSON(json).error().message(); };
  struct Case {
    const char* body;
    std::string want;
  };
  const Case cases[] = {
      {R"({"priority":"high"})", "json: cannot unmarshal string into Go struct field priority of type int"},
      {R"({"payload":{},"assignee_id":5})",
       "json: cannot unmarshal number into Go struct field assignee_id of type string"},
      {R"({"created_at":5})", timeError("5")},
      {R"({"started_at":"yesterday"})", timeError(R"("yesterday")")},
      {"[1]", "json: cannot unmarshal array into Go value of type repository.Task"},
      {R"("task")", "json: cannot unmarshal string into Go value of type repository.Task"},
      {R"({"payload":x})", "invalid character 'x' looking for beginning of value"},
      {R"({"payload":)", "unexpected end of JSON input"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto t = taskFromJson(c.body);
    ASSERT_FALSE(t.has_value());
    EXPECT_EQ(t.error().message(), c.want);
  }
}

}  // namespace
}  // namespace orbilune::repository::testing
