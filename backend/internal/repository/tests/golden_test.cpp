// The schema a fresh start creates and the JSON of one record of each
// entity, compared byte for byte with the texts in fixtures/. A mismatch
// writes the text it got to <name>.actual in the working directory, for diff.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "internal/repository/record_json.h"
#include "internal/repository/tests/repo_fixture.h"
#include "tests/harness/fixed_time.h"

namespace orbilune::repository::testing {
namespace {

using model::DateTime;
using model::RawJson;

// Reads in binary mode so line ends are not translated before the byte comparison. A file that
// cannot be opened gives an empty string, which then shows up as a mismatch against any text that
// is not empty.
std::string readFixture(const std::string& name) {
  std::ifstream in(std::string(ORBILUNE_REPOSITORY_FIXTURES) + "/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Does nothing on a match. On a mismatch the failure is non-fatal, and the text is written in
// binary so that a diff against the fixture shows only real differences.
void expectFixture(const std::string& name, const std::string& got) {
  const std::string want = readFixture(name);
  if (got == want) return;
  std::ofstream(name + ".actual", std::ios::binary) << got;
  ADD_FAILURE() << name << " differs; what this build gives is in " << name << ".actual";
}

// Renders a column value for the schema text. NULL becomes a word, so a column without a default
// can be told from one whose default is an empty text; kinds not named here give their bytes as
// they are.
std::string text(const orm::Value& v) {
  switch (v.kind()) {
    case orm::Kind::Null: return "NULL";
    case orm::Kind::Integer: return std::to_string(v.int64());
    case orm::Kind::Real: return std::to_string(v.real());
    default: return v.bytes();
  }
}

class FreshSchema : public RepoTest {
 protected:
  // A failed query is recorded as a test failure and gives no rows, so the loops over the result
  // simply do not run.
  std::vector<orm::Row> rows(const std::string& sql) {
    auto r = db->query(ctx, sql);
    EXPECT_TRUE(r.has_value()) << sql << ": " << (r ? "" : r.error().message());
    return r ? *r : std::vector<orm::Row>{};
  }
};

TEST_F(FreshSchema, EqualsTheSchemaOfTheFixture) {
  std::string out;
  std::vector<std::string> tables;
  // Sorting by type and name keeps the text independent of the order in which the schema was
  // created. SQLite holds no SQL for the indexes it makes itself for constraints, so those print
  // NULL.
  for (const auto& r : rows("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name")) {
    out += text(r[0]) + " " + text(r[1]) + " on " + text(r[2]) + "\n  " + text(r[3]) + "\n";
    // Table names are kept for a second pass, which adds the column and index details after the
    // full list of schema objects.
    if (text(r[0]) == "table") tables.push_back(text(r[1]));
  }
  for (const auto& t : tables) {
    out += "\ntable " + t + "\n";
    // notnull is quoted because it is an SQLite keyword. pk is the column's position in the
    // primary key, counted from 1, or 0 for a column outside it.
    for (const auto& c : rows("SELECT cid, name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('" + t +
                              "') ORDER BY cid")) {
      out += "  column " + text(c[0]) + " " + text(c[1]) + " " + text(c[2]) + " notnull=" + text(c[3]) +
             " default=" + text(c[4]) + " pk=" + text(c[5]) + "\n";
    }
    for (const auto& i : rows("SELECT name, \"unique\", origin, partial FROM pragma_index_list('" + t +
                              "') ORDER BY name")) {
      out += "  index " + text(i[0]) + " unique=" + text(i[1]) + " origin=" + text(i[2]) +
             " partial=" + text(i[3]) + ":";
      // Ordered by seqno, not by name, because the order of columns within an index is part of its
      // meaning.
      for (const auto& k : rows("SELECT name FROM pragma_index_info('" + text(i[0]) + "') ORDER BY seqno")) {
        out += " " + text(k[0]);
      }
      out += "\n";
    }
  }
  expectFixture("fresh_schema.txt", out);
}

// Strings that show the escaping, times with an offset and a fraction, and
// raw JSON with its own spacing.
using orbilune::testing::k20240102;
// The base time is 03:04:05 UTC; an offset of 7200 seconds shows it as 05:04:05+02:00, and
// 250000000 nanoseconds add a fraction of .25.
const DateTime kCreated = DateTime::fromUnix(k20240102, 250000000, 7200);
const DateTime kUpdated = DateTime::fromUnix(k20240102 + 86400, 0, 0);
// Holds markup characters, a quote, a backslash, a two-byte letter, the line separator U+2028, a
// control byte, and 0xff, which is not valid in UTF-8. The spaces matter: a hex escape takes in
// every hex digit that follows it.
const std::string kOdd = "Ada <&> \"q\" \\ caf\xc3\xa9 \xe2\x80\xa8 \x01 \xff";

// Adds one labelled line per record. A write error goes into the text as well, so it surfaces as a
// difference from the fixture instead of stopping the run.
template <class T>
void add(std::string& out, const char* name, const T& rec) {
  const auto j = toJson(rec);
  out += std::string(name) + " " + (j ? *j : "error: " + j.error().message()) + "\n";
}

TEST(RecordJsonFixture, EachEntityWritesTheJsonOfTheFixture) {
  std::string out;
  add(out, "agent", Agent{"a1", "Ada", kOdd, "busy", 3, 2, "team", "soul", "persona", kCreated, kUpdated});
  // The zero records fix what a default-constructed record writes, field by field.
  add(out, "agent-zero", Agent{});
  add(out, "project", Project{"p1", "Orbit", kOdd, kCreated, kUpdated});
  add(out, "project-zero", Project{});
  add(out, "project-agent", ProjectAgent{"p1", "a1", kCreated});
  add(out, "project-agent-zero", ProjectAgent{});
  add(out, "task",
      Task{"t1", "p1", std::string("a1"), "code", "running", 7, 1, 3, RawJson(R"( {"b": 1,  "a":[ ]} )"),
           RawJson(R"("done")"), std::string(kOdd), std::string("out/1"), kCreated, kUpdated, kUpdated});
  // Optional strings here are present but empty, unlike those in the zero task below, so the
  // fixture covers both states.
  add(out, "task-empty-optionals",
      Task{"t2", "p1", std::string(""), "code", "pending", 0, 0, 3, RawJson("null"), RawJson(""), std::string(""),
           std::string(""), kCreated, std::nullopt, std::nullopt});
  add(out, "task-zero", Task{});
  add(out, "skill", Skill{"s1", "lint", kOdd, RawJson(R"({"steps":[1,2.5e3]})"), true, kCreated, kUpdated});
  add(out, "skill-zero", Skill{});
  add(out, "agent-skill", AgentSkill{"a1", "s1", RawJson(R"({"level": "x"})")});
  add(out, "agent-skill-zero", AgentSkill{});
  // The size is larger than 32 bits can hold, so a narrowed integer would change the text.
  add(out, "sandbox-file", SandboxFile{"f1", "p1", "a.txt", "/tmp/a.txt", 1234567890123, kCreated});
  add(out, "sandbox-file-zero", SandboxFile{});
  add(out, "project-artifact",
      ProjectArtifact{"r1", "p1", "doc", "Plan", "docs/plan.md", 42, kOdd, "a1", kCreated, kUpdated});
  add(out, "project-artifact-zero", ProjectArtifact{});
  add(out, "key-value", KeyValueModel{"theme", kOdd, "2024-01-02T05:04:05+02:00"});
  add(out, "key-value-zero", KeyValueModel{});
  add(out, "experience-item",
      model::ExperienceItem{"e1", "lesson", "build", kOdd, "a,b", 4, "2024-01-02 03:04:05", "2024-01-03 03:04:05"});
  add(out, "experience-item-zero", model::ExperienceItem{});
  add(out, "experience-summary",
      model::ExperienceSummary{"d1", "2024-01-02", 12, 0.8333333333333334, kOdd, "2024-01-02 03:04:05"});
  // A whole rate next to the long fraction above fixes how a floating-point number is written with
  // and without decimals.
  add(out, "experience-summary-whole-rate", model::ExperienceSummary{"d2", "2024-01-03", 2, 1, "", ""});
  add(out, "experience-summary-zero", model::ExperienceSummary{});
  expectFixture("record_json.txt", out);
}

}  // namespace
}  // namespace orbilune::repository::testing
