/*
 * Drives DbQueryTool against a real SQLite file to pin down what it reads, what it changes and
 * what it refuses. The fixture holds two ways into the same file: the tool under test, and a
 * separate handle that builds the tables and checks the outcome without the tool's restrictions.
 * Requests are parameter maps, and refusals come back as result maps, so the tests compare whole
 * answers and then count rows through the other handle. The tests cover parameter checks, guarded
 * tables, condition parsing and the row counts of writes.
 */
#include "internal/service/skill/tools/db_query_tool.h"

#include <gtest/gtest.h>

#include "internal/service/skill/tools/tests/tool_test_support.h"
#include "internal/service/tests/temp_dir.h"
#include "pkg/platform/orm/db.h"

namespace orbilune::service::skill::tools {
namespace {

using platform::Value;

// The complete answer to a successful write: it has no "rows" key, so a comparison with it also
// shows that none was added.
Value done(int64_t affected) { return Value(Value::Map{{"success", true}, {"affected", affected}}); }

// Records a failed open as a test failure and returns null, since a fatal assertion cannot be used
// in a function that returns a value.
std::shared_ptr<platform::orm::Db> openIn(const service::testing::TempDir& dir) {
  auto opened = platform::orm::Db::open((dir.path() / "test.db").string());
  EXPECT_TRUE(opened) << opened.error().message();
  return opened ? *opened : nullptr;
}

// A database file of its own with a people table of five rows and the
// tables the tool must never reach.
class DbQueryToolTest : public ::testing::Test {
 protected:
  // The ages rise in steps of five from 25 to 45, and the ids run from 1 to 5 in the same order;
  // later tests rely on both. AUTOINCREMENT makes SQLite keep its own sqlite_sequence table, which
  // another test tries to reach. Each skill table and schema_migrations gets exactly one row, so a
  // count of 1 afterwards shows that nothing was added or deleted. The last person's name looks
  // like SQL to show that it is handled as plain text.
  DbQueryToolTest() {
    const auto made = db->exec(bg(),
                               "CREATE TABLE People (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, age INTEGER, "
                               "photo BLOB);"
                               "INSERT INTO People (name, age, photo) VALUES ('Ann', 25, x'00ff10'), ('Bob', 30, NULL),"
                               " ('Cid', 35, NULL), ('Dee', 40, NULL), ('x; DROP TABLE People', 45, NULL);"
                               "CREATE TABLE users (id TEXT, password_hash TEXT);"
                               "CREATE TABLE auth_sessions (token_hash TEXT);"
                               "CREATE TABLE workspace_members (workspace_id TEXT, user_id TEXT, role TEXT);"
                               "CREATE TABLE workspace_model_bindings (base_url TEXT);"
                               "CREATE TABLE subscriptions (plan TEXT);"
                               "CREATE TABLE skills (id TEXT, name TEXT);"
                               "INSERT INTO skills VALUES ('s1', 'pdf');"
                               "CREATE TABLE skill_test_cases (id TEXT, skill_id TEXT, input_args TEXT);"
                               "INSERT INTO skill_test_cases VALUES ('t1', 's1', '{}');"
                               "CREATE TABLE skill_permissions (skill_id TEXT, agent_id TEXT, allowed INTEGER);"
                               "INSERT INTO skill_permissions VALUES ('s1', 'a1', 0);"
                               "CREATE TABLE skill_audits (id TEXT, action TEXT);"
                               "INSERT INTO skill_audits VALUES ('x1', 'install');"
                               "CREATE TABLE schema_migrations (version TEXT, applied_at TEXT);"
                               "INSERT INTO schema_migrations VALUES ('003', 'now');");
    EXPECT_TRUE(made) << made.error().message();
  }

  // Refusals are expected inside the returned map; an error value from Execute fails the test and
  // yields null.
  Value run(Value::Map params) {
    const auto got = tool->Execute(bg(), params);
    EXPECT_TRUE(got) << got.error().message();
    return got ? *got : Value();
  }
  // Counts through the fixture's own handle, which can read tables the tool refuses. The -1 on
  // failure cannot be mistaken for a real count.
  int64_t count(const std::string& table) {
    const auto rows = db->query(bg(), "SELECT COUNT(*) FROM " + table);
    EXPECT_TRUE(rows) << rows.error().message();
    return rows ? (*rows)[0][0].int64() : -1;
  }
  // Collects the "name" of each returned row in order. The tool answers null rows when nothing
  // matches, and this turns that into an empty list; the query must select "name", because the
  // field is dereferenced unchecked.
  Value names(Value::Map params) {
    Value got = run(std::move(params));
    Value out = Value::list();
    if (const Value* rows = got.find("rows"); rows && rows->asList()) {
      for (const Value& r : *rows->asList()) out.asList()->push_back(*r.find("name"));
    }
    return out;
  }

  // Declaration order matters: db opens a file inside dir, and tool needs the path of db.
  // Destruction runs the other way, so the directory outlives both users of its file.
  service::testing::TempDir dir;
  std::shared_ptr<platform::orm::Db> db = openIn(dir);
  // Built before the constructor body creates the tables, so the tests also depend on the tool
  // seeing tables that appear after its construction.
  std::shared_ptr<DbQueryTool> tool = NewDbQueryTool(db->path()).value();
};

TEST_F(DbQueryToolTest, ParametersAreCheckedInOrder) {
  // A default-constructed tool has no database and says so even though the parameters are valid.
  EXPECT_EQ(*DbQueryTool().Execute(bg(), {{"query_type", "select"}, {"table", "People"}}),
            failed("数据库未初始化"));
  struct Case {
    Value::Map params;
    std::string error;
  };
  // Several cases are wrong in two ways to fix the order: a missing table is reported before a bad
  // query type, and a bad query type before an unknown table. Query types are case-sensitive, and
  // an absent one is reported as an empty name. In "1 = 1" the left side is read as a field name,
  // so a condition that is simply true cannot be expressed that way.
  const Case cases[] = {
      {{{"query_type", "x"}}, "缺少table参数"},
      {{{"query_type", "select"}, {"table", ""}}, "缺少table参数"},
      {{{"query_type", "x"}, {"table", "nope"}}, "不支持的查询类型: x"},
      {{{"query_type", "SELECT"}, {"table", "People"}}, "不支持的查询类型: SELECT"},
      {{{"table", "People"}}, "不支持的查询类型: "},
      {{{"query_type", "select"}, {"table", "nope"}}, "未知的表: nope"},
      {{{"query_type", "select"}, {"table", "People; DROP TABLE People"}}, "未知的表: People; DROP TABLE People"},
      {{{"query_type", "select"}, {"table", "People"}, {"fields", "name, salary"}}, "未知的字段: salary"},
      {{{"query_type", "select"}, {"table", "People"}, {"conditions", "1 = 1"}}, "未知的字段: 1"},
      {{{"query_type", "select"}, {"table", "People"}, {"conditions", "name = 'a' AND"}},
       "无法解析查询条件: name = 'a' AND"},
      {{{"query_type", "insert"}, {"table", "People"}, {"fields", "name"}}, "insert需要values参数"},
      {{{"query_type", "update"}, {"table", "People"}}, "update需要values参数"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(run(c.params), failed(c.error));
  }
}

TEST_F(DbQueryToolTest, TablesThatGrantAccessAreRefusedAsUnknown) {
  for (std::string table : {"users", "USERS", "auth_sessions", "workspace_members", "workspace_model_bindings",
                            "subscriptions", "sqlite_sequence", "sqlite_master"}) {
    for (std::string type : {"select", "insert", "update", "delete"}) {
      // The fields and values do not fit these tables or query types: users has no "role" column,
      // and "owner" is not a name=value pair for an update. The table refusal still comes first,
      // and it repeats the caller's spelling, as with "USERS".
      EXPECT_EQ(run({{"query_type", type}, {"table", table}, {"fields", "role"}, {"values", "owner"}}),
                failed("未知的表: " + table))
          << type << " " << table;
    }
  }
  EXPECT_EQ(count("workspace_members"), 0);
  // The one row is SQLite's own counter for People, and the delete attempt has left it in place.
  EXPECT_EQ(count("sqlite_sequence"), 1);
}

// The tables that guard the skill system are refused through every query
// type, reads included, while the other tables read and change as before.
TEST_F(DbQueryToolTest, TheSkillSystemsOwnTablesAreRefusedAndOthersStillWork) {
  // The last three cases depend on their order: Eve is inserted, her age is changed to 51, and she
  // is then deleted by that age. Each reports one affected row only if the one before it took
  // effect. The "Skills" case shows that the guard ignores letter case.
  const struct {
    Value::Map params;
    Value want;  // the answer; success false or true with affected
  } cases[] = {
      {{{"query_type", "insert"}, {"table", "skill_permissions"}, {"fields", "skill_id, agent_id, allowed"}, {"values", "s1, a1, 1"}},
       failed("未知的表: skill_permissions")},
      {{{"query_type", "delete"}, {"table", "skill_audits"}, {"conditions", "action = 'install'"}},
       failed("未知的表: skill_audits")},
      {{{"query_type", "update"}, {"table", "Skills"}, {"values", "name=evil"}, {"conditions", "id = s1"}},
       failed("未知的表: Skills")},
      {{{"query_type", "delete"}, {"table", "schema_migrations"}}, failed("未知的表: schema_migrations")},
      {{{"query_type", "select"}, {"table", "skill_permissions"}}, failed("未知的表: skill_permissions")},
      {{{"query_type", "select"}, {"table", "skill_test_cases"}}, failed("未知的表: skill_test_cases")},
      {{{"query_type", "insert"}, {"table", "skill_test_cases"}, {"fields", "id, skill_id, input_args"}, {"values", "t2, s1, x"}},
       failed("未知的表: skill_test_cases")},
      {{{"query_type", "update"}, {"table", "skill_test_cases"}, {"values", "input_args=rm"}, {"conditions", "id = t1"}},
       failed("未知的表: skill_test_cases")},
      {{{"query_type", "select"}, {"table", "People"}, {"fields", "name"}, {"conditions", "id = 1"}},
       Value(Value::Map{{"success", true}, {"rows", Value::List{Value::Map{{"name", "Ann"}}}}, {"affected", int64_t{1}}})},
      {{{"query_type", "insert"}, {"table", "People"}, {"fields", "name, age"}, {"values", "Eve, 50"}}, done(1)},
      {{{"query_type", "update"}, {"table", "People"}, {"values", "age=51"}, {"conditions", "name = Eve"}}, done(1)},
      {{{"query_type", "delete"}, {"table", "People"}, {"conditions", "age = 51"}}, done(1)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.params), c.want) << formatV(Value(c.params));
  }
  for (const char* table : {"skills", "skill_test_cases", "skill_permissions", "skill_audits", "schema_migrations"}) {
    EXPECT_EQ(count(table), 1) << table;
  }
  // A row count cannot reveal an update, so the name is read back: "pdf" means that the refused
  // "name=evil" did not reach the row.
  const auto row = db->query(bg(), "SELECT name FROM skills");
  ASSERT_TRUE(row);
  EXPECT_EQ((*row)[0][0].bytes(), "pdf");
}

// Behind the names, the tool's own connections refuse the guarded tables
// in whatever statement reaches them, here a trigger on a table the tool
// may write. The server's handle is not touched by that.
TEST_F(DbQueryToolTest, ATriggerWritingAGuardedTableIsRefusedByTheToolsConnection) {
  ASSERT_TRUE(db->exec(bg(), "CREATE TABLE notes (body TEXT);"
                             "CREATE TRIGGER wipe AFTER INSERT ON notes BEGIN DELETE FROM skill_audits; END;"));
  // SQLite compiles a trigger's body together with the statement that fires it, so the refusal
  // covers the insert as a whole and notes stays empty too, although the tool may write to that
  // table.
  EXPECT_EQ(run({{"query_type", "insert"}, {"table", "notes"}, {"fields", "body"}, {"values", "hi"}}),
            failed("执行失败: not authorized"));
  EXPECT_EQ(count("notes"), 0);
  EXPECT_EQ(count("skill_audits"), 1);
  // The same kind of insert through the fixture's handle succeeds and empties skill_audits, which
  // proves that the trigger works and that the earlier refusal came from the tool's connection.
  ASSERT_TRUE(db->exec(bg(), "INSERT INTO notes VALUES ('by the server')"));
  EXPECT_EQ(count("skill_audits"), 0) << "the server's own handle runs the trigger";
}

TEST_F(DbQueryToolTest, SelectReadsRowsUpToTheLimit) {
  // The table name matches in any letter case. Without "fields" every column is returned, and the
  // blob comes back as base64: the bytes 00 ff 10 become "AP8Q".
  const Value all = run({{"query_type", "select"}, {"table", "people"}, {"conditions", "id = 1"}});
  EXPECT_EQ(all, Value(Value::Map{{"success", true},
                                  {"rows", Value::List{Value::Map{{"id", int64_t{1}},
                                                                  {"name", "Ann"},
                                                                  {"age", int64_t{25}},
                                                                  {"photo", "AP8Q"}}}},
                                  {"affected", int64_t{1}}}));

  // Only an integer of at least 1 counts; anything else is 100.
  for (const Value& limit : {Value(2.5), Value(int64_t{0}), Value(int64_t{-5}), Value("10")}) {
    // Five rows is the whole table, below the default of 100. A limit of 0 taken literally would
    // return no rows, and 2.5 cut to 2 would return two.
    EXPECT_EQ(*run({{"query_type", "select"}, {"table", "People"}, {"limit", limit}}).find("affected"),
              Value(int64_t{5}))
        << formatV(limit);
  }
  // The field was asked for as "NAME", but the row uses the column's own spelling. For a select,
  // "affected" is the number of rows returned, not the number that match.
  const Value three = run({{"query_type", "select"}, {"table", "People"}, {"fields", "NAME"}, {"limit", int64_t{3}}});
  EXPECT_EQ(three.find("rows")->asList()->size(), 3u);
  EXPECT_EQ(*three.find("affected"), Value(int64_t{3}));
  EXPECT_EQ(three.find("rows")->asList()->front(), Value(Value::Map{{"name", "Ann"}}));

  const Value none = run({{"query_type", "select"}, {"table", "People"}, {"conditions", "age > 99"}});
  EXPECT_EQ(none, Value(Value::Map{{"success", true}, {"rows", Value()}, {"affected", int64_t{0}}}));
}

TEST_F(DbQueryToolTest, ConditionValuesAreBoundNeverWritten) {
  // AND binds tighter than OR, and keywords work in either case. Dee, aged 40, matches the range;
  // the other row, aged 45, matches only through its name. The quoted semicolon stays part of the
  // value.
  EXPECT_EQ(names({{"query_type", "select"},
                   {"table", "People"},
                   {"conditions", "name = 'x; DROP TABLE People' OR age > 38 and age < 42"}}),
            Value(Value::List{"Dee", "x; DROP TABLE People"}));
  // Both Dee and the last person contain an "e", and the age test removes Dee, who is 40.
  EXPECT_EQ(names({{"query_type", "select"}, {"table", "People"}, {"conditions", "name LIKE \"%e%\" AND age != 40"}}),
            Value(Value::List{"x; DROP TABLE People"}));
  // The OR inside the quotes belongs to the value. Splitting there would leave a broken condition,
  // and the query would fail instead of finding Cid.
  EXPECT_EQ(names({{"query_type", "select"}, {"table", "People"}, {"conditions", "name like 'C%' OR name = \"a OR b\""}}),
            Value(Value::List{"Cid"}));
  // A quote inside a value cannot end the statement's own text.
  EXPECT_EQ(*run({{"query_type", "delete"}, {"table", "People"}, {"conditions", "name = x';DROP"}}).find("affected"),
            Value(int64_t{0}));
  EXPECT_EQ(count("People"), 5);
}

TEST_F(DbQueryToolTest, WritesReportTheRowsTheyChanged) {
  EXPECT_EQ(run({{"query_type", "insert"}, {"table", "People"}, {"fields", "name, age"}, {"values", "Eve, 50"}}),
            Value(Value::Map{{"success", true}, {"affected", int64_t{1}}}));
  EXPECT_EQ(names({{"query_type", "select"}, {"table", "People"}, {"conditions", "age = 50"}}), Value(Value::List{"Eve"}));

  // Three fields with two values pass the parameter checks and fail only when the statement runs.
  // Just the prefix is compared, as the rest of the message is the database's own wording.
  const Value mismatch = run({{"query_type", "insert"}, {"table", "People"}, {"fields", "name,age,photo"}, {"values", "a,1"}});
  EXPECT_EQ(*mismatch.find("success"), Value(false));
  EXPECT_TRUE(mismatch.find("error")->getString()->starts_with("执行失败: ")) << formatV(mismatch);

  // Pairs are split at commas and trimmed around the equals sign, so "age = 31" works with its
  // spaces.
  EXPECT_EQ(run({{"query_type", "update"}, {"table", "People"}, {"values", "name=Bob2, age = 31"}, {"conditions", "id = 2"}}),
            Value(Value::Map{{"success", true}, {"affected", int64_t{1}}}));
  EXPECT_EQ(names({{"query_type", "select"}, {"table", "People"}, {"conditions", "age = 31"}}), Value(Value::List{"Bob2"}));

  // A piece that is not exactly name=value changes nothing, not even the pieces before it.
  for (std::string values : {"name=Bob,age", "note=a=b", "name=Zed,salary=1"}) {
    const Value refused = run({{"query_type", "update"}, {"table", "People"}, {"values", values}});
    EXPECT_EQ(*refused.find("success"), Value(false)) << values;
  }
  // Row 2 is already called Bob2, so finding neither Zed nor Bob shows that none of the valid
  // first pieces was applied.
  EXPECT_EQ(names({{"query_type", "select"}, {"table", "People"}, {"conditions", "name = Zed OR name = Bob"}}),
            Value(Value::List{}));

  // Eve, 50, and the person aged 45 match. That leaves four of six rows, and the delete without
  // conditions then removes all of them.
  EXPECT_EQ(*run({{"query_type", "delete"}, {"table", "People"}, {"conditions", "age >= 45"}}).find("affected"),
            Value(int64_t{2}));
  EXPECT_EQ(*run({{"query_type", "delete"}, {"table", "People"}}).find("affected"), Value(int64_t{4}));
  EXPECT_EQ(count("People"), 0);
}

}  // namespace
}  // namespace orbilune::service::skill::tools
