/*
 * Checks both directions between records and JSON, partly through the database. On writing, raw
 * fields that hold valid JSON go out as they are, and other bytes go out as a JSON string, so the
 * whole document stays valid. On reading, taskFromJson keeps raw values as text, tells an absent
 * key from a null one, and fails the whole read on a wrong type or bad syntax. The database tests
 * follow the same raw bytes through a store and a read before they are written out.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

#include "internal/repository/record_json.h"
#include "pkg/platform/json/util.h"
#include "pkg/platform/utf8.h"
#include "internal/repository/tests/repo_fixture.h"
#include "tests/harness/fixed_time.h"

namespace orbilune::repository::testing {
namespace {

using model::DateTime;
using model::RawJson;

using orbilune::testing::k20240102;

// ------------------------------------------------------------ writing

TEST(RecordJson, RawBytesThatAreNotJsonAreWrittenAsAString) {
  struct Case {
    const char* name;
    std::string bytes;
    bool json;  // spliced in as they are; else written as a JSON string
  };
  // Validity is judged on structure, not on encoding: a bad UTF-8 byte inside a quoted string
  // still counts as JSON, while the same byte on its own does not. Two values in a row or a raw
  // tab within quotes do not count either.
  const Case cases[] = {
      {"object with its own spacing", " {\"b\": 1,  \"a\":[ ]} ", true},
      {"invalid UTF-8 inside a string", "\"caf\xe9\"", true},
      {"YAML", "name: file_reader\nactions:\n  - name: read", false},
      {"plain text", "plain text", false},
      {"cut short", "{\"a\":", false},
      {"white space only", " \n", false},
      {"two values", "{} {}", false},
      {"single quotes", "{'a':1}", false},
      {"trailing comma", "{\"a\":1,}", false},
      {"tab inside a string", "\"a\tb\"", false},
      {"markup", "<b>&</b>", false},
      {"latin-1 byte", "\xe9", false},
      {"control byte", "\x01", false},
  };
  // Every raw field of every record that has one, optional or not, with
  // the place its value takes in the written document.
  struct Field {
    const char* name;
    // Builds a record with the given bytes in one raw field and writes it, so one table of inputs
    // serves every field.
    std::function<platform::Result<std::string>(const RawJson&)> write;
    nlohmann::json::json_pointer at;
  };
  const Field fields[] = {
      {"task payload", [](const RawJson& b) { return toJson(Task{.Payload = b}); }, "/payload"_json_pointer},
      {"task result", [](const RawJson& b) { return toJson(Task{.Payload = RawJson("{}"), .Result = b}); },
       "/result"_json_pointer},
      {"skill definition", [](const RawJson& b) { return toJson(Skill{.Definition = b}); }, "/definition"_json_pointer},
      {"agent-skill config", [](const RawJson& b) { return toJson(AgentSkill{.Config = b}); }, "/config"_json_pointer},
      {"skill in a list", [](const RawJson& b) {
         return toJson(std::vector<Skill>{Skill{.ID = "ok"}, Skill{.Definition = b}});
       }, "/1/definition"_json_pointer},
  };
  // Every input meets every field: 13 inputs in 5 places give 65 checks, and the trace names the
  // pair that failed.
  for (const auto& c : cases) {
    for (const auto& f : fields) {
      SCOPED_TRACE(std::string(c.name) + " in the " + f.name);
      const auto out = f.write(RawJson(c.bytes));
      ASSERT_TRUE(out.has_value()) << out.error().message();
      // Fatal on purpose, since the parse further down needs a valid document.
      ASSERT_TRUE(platform::json::isValidJson(*out)) << *out;
      if (c.json) {
        // The colon ties the match to a field's value, and the bytes must follow it exactly, outer
        // spaces included. The loop moves on here because nlohmann's parser rejects the invalid
        // UTF-8 that one of these inputs carries.
        EXPECT_NE(out->find(":" + c.bytes), std::string::npos) << *out;
        continue;
      }
      // The text itself, with the bytes that are not UTF-8 as U+FFFD.
      const auto doc = nlohmann::json::parse(*out);
      // Text that is valid UTF-8 must come back unchanged; the lone 0xe9 byte must come back as
      // one U+FFFD.
      EXPECT_EQ(doc.at(f.at), platform::withReplacementRunes(c.bytes)) << *out;
    }
  }
}

class RecordJsonRepo : public RepoTest {};

TEST_F(RecordJsonRepo, AStoredSkillDefinitionThatIsNotJsonIsWrittenAsAString) {
  // The storage layer takes any bytes; the JSON writer quotes what is not JSON.
  Skill s{.ID = "s", .Name = "yaml", .Definition = RawJson("name: yaml\ntriggers:\n  - \"go\""), .Enabled = true};
  ASSERT_TRUE(repos.skills->Create(ctx, s));
  Skill j{.ID = "t", .Name = "json", .Definition = RawJson(R"({"name":"json"})"), .Enabled = true};
  ASSERT_TRUE(repos.skills->Create(ctx, j));
  const auto stored = repos.skills->GetByID(ctx, "s");
  ASSERT_TRUE(stored && stored->has_value());
  // Storage neither checks nor rewrites the definition: the YAML comes back byte for byte, and
  // only toJson below turns it into a string.
  EXPECT_EQ((*stored)->Definition, RawJson("name: yaml\ntriggers:\n  - \"go\""));
  const auto one = toJson(**stored);
  ASSERT_TRUE(one) << one.error().message();
  // In this raw literal the backslashes are real characters, so the match is on the escaped line
  // breaks and quotes of the written JSON.
  EXPECT_NE(one->find(R"("definition":"name: yaml\ntriggers:\n  - \"go\"")"), std::string::npos) << *one;
  const auto all = repos.skills->List(ctx, false);
  ASSERT_TRUE(all);
  const auto listed = toJson(*all);
  ASSERT_TRUE(listed) << listed.error().message();
  const auto doc = nlohmann::json::parse(*listed);
  ASSERT_EQ(doc.size(), 2u);
  // The JSON skill is listed first although it was created second. Within one list each definition
  // is judged by itself: an object here, a string in the next element.
  EXPECT_EQ(doc[0]["definition"], nlohmann::json::parse(R"({"name":"json"})")) << "JSON stays a JSON value";
  EXPECT_EQ(doc[1]["definition"], "name: yaml\ntriggers:\n  - \"go\"");
}

// ------------------------------------------------------------ reading

TEST_F(RecordJsonRepo, AClientNullPayloadIsStoredAsTheFourCharactersNull) {
  // A null payload is a present value of four bytes, not a missing one, and so it satisfies the
  // not-null column.
  auto t = taskFromJson(R"({"project_id":"p","type":"t","payload":null})");
  ASSERT_TRUE(t) << t.error().message();
  EXPECT_EQ(t->Payload, RawJson("null"));
  ASSERT_TRUE(repos.tasks->Create(ctx, *t));
  // Taken after Create, because the request body gives no id.
  const orm::Params id = {t->ID};
  EXPECT_EQ(column("SELECT typeof(payload) FROM tasks WHERE id = ?", id).bytes(), "blob");
  // SQLite never treats a blob as equal to a text, so the literal has to be cast before the
  // comparison.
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
  // The exact code shows that the not-null rule refused the row, rather than some other failure.
  EXPECT_EQ(sqliteCode(refused.error()), SQLITE_CONSTRAINT_NOTNULL);
}

TEST(TaskFromJson, KeepsRawTextsExactlyAndReadsTheRestLeniently) {
  // The keys ID and Status are matched despite their capitals, the unknown key extra is skipped,
  // and null leaves an optional field without a value.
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
  // Spaces around the value are dropped, while the spacing inside it is kept exactly.
  EXPECT_EQ(t->Payload, RawJson(R"({"b": 1,  "a":[ ]})"));
  // The quotes belong to the raw text, so a JSON string stays a JSON string when it is written out
  // again.
  EXPECT_EQ(t->Result, RawJson(R"("done")"));
  EXPECT_EQ(t->Error, "");  // present though empty
  EXPECT_FALSE(t->OutputAddress.has_value());
  EXPECT_EQ(t->CreatedAt, DateTime::fromUnix(k20240102, 0, 0));
  ASSERT_TRUE(t->StartedAt.has_value());
  // 05:04:05.25+02:00 is 03:04:05.25 in UTC: the same base second, with the fraction as 250000000
  // nanoseconds and the offset as 7200 seconds.
  EXPECT_EQ(*t->StartedAt, DateTime::fromUnix(k20240102, 250000000, 7200));
  EXPECT_FALSE(t->CompletedAt.has_value());

  // An empty object and a bare null both read as a default task, and a null creation time leaves
  // the zero time instead of failing.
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
  // Takes the expected text from DateTime's own parse error, so the cases require that message to
  // pass through taskFromJson unchanged, whatever its wording.
  const auto timeError = [](const char* json) { return DateTime().UnmarshalJSON(json).error().message(); };
  struct Case {
    const char* body;
    std::string want;
  };
  // A field of the wrong type is reported by its name, and a document of the wrong type by the
  // record's. In the second case the valid payload does not rescue the read. The last two bodies
  // are syntax errors: a stray character, and input that ends where a value should begin.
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
