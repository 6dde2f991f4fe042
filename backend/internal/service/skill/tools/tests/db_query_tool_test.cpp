#include "internal/service/skill/tools/db_query_tool.h"

#include <gtest/gtest.h>

#include "internal/service/skill/tools/tests/tool_test_support.h"
#include "internal/service/tests/temp_dir.h"
#include "pkg/platform/orm/db.h"

namespace orbilune::service::skill::tools {
namespace {

using platform::Value;

Value failed(std::string error) { return Value(Value::Map{{"success", false}, {"error", std::move(error)}}); }

std::shared_ptr<platform::orm::Db> openIn(const service::testing::TempDir& dir) {
  auto opened = platform::orm::Db::open((dir.path() / "test.db").string());
  EXPECT_TRUE(opened) << opened.error().message();
  return opened ? *opened : nullptr;
}

// A database file of its own with a people table of five rows and the
// tables the tool must never reach.
class DbQueryToolTest : public ::testing::Test {
 protected:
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
                               "CREATE TABLE subscriptions (plan TEXT);");
    EXPECT_TRUE(made) << made.error().message();
  }

  Value run(Value::Map params) {
    const auto got = tool.Execute(bg(), params);
    EXPECT_TRUE(got) << got.error().message();
    return got ? *got : Value();
  }
  int64_t count(const std::string& table) {
    const auto rows = db->query(bg(), "SELECT COUNT(*) FROM " + table);
    EXPECT_TRUE(rows) << rows.error().message();
    return rows ? (*rows)[0][0].int64() : -1;
  }
  Value names(Value::Map params) {
    Value got = run(std::move(params));
    Value out = Value::list();
    if (const Value* rows = got.find("rows"); rows && rows->asList()) {
      for (const Value& r : *rows->asList()) out.asList()->push_back(*r.find("name"));
    }
    return out;
  }

  service::testing::TempDir dir;
  std::shared_ptr<platform::orm::Db> db = openIn(dir);
  DbQueryTool tool{db};
};

TEST_F(DbQueryToolTest, ParametersAreCheckedInOrder) {
  EXPECT_EQ(*DbQueryTool(nullptr).Execute(bg(), {{"query_type", "select"}, {"table", "People"}}),
            failed("数据库未初始化"));
  struct Case {
    Value::Map params;
    std::string error;
  };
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
      EXPECT_EQ(run({{"query_type", type}, {"table", table}, {"fields", "role"}, {"values", "owner"}}),
                failed("未知的表: " + table))
          << type << " " << table;
    }
  }
  EXPECT_EQ(count("workspace_members"), 0);
  EXPECT_EQ(count("sqlite_sequence"), 1);
}

TEST_F(DbQueryToolTest, SelectReadsRowsUpToTheLimit) {
  const Value all = run({{"query_type", "select"}, {"table", "people"}, {"conditions", "id = 1"}});
  EXPECT_EQ(all, Value(Value::Map{{"success", true},
                                  {"rows", Value::List{Value::Map{{"id", int64_t{1}},
                                                                  {"name", "Ann"},
                                                                  {"age", int64_t{25}},
                                                                  {"photo", "AP8Q"}}}},
                                  {"affected", int64_t{1}}}));

  // Only an integer of at least 1 counts; anything else is 100.
  for (const Value& limit : {Value(2.5), Value(int64_t{0}), Value(int64_t{-5}), Value("10")}) {
    EXPECT_EQ(*run({{"query_type", "select"}, {"table", "People"}, {"limit", limit}}).find("affected"),
              Value(int64_t{5}))
        << formatV(limit);
  }
  const Value three = run({{"query_type", "select"}, {"table", "People"}, {"fields", "NAME"}, {"limit", int64_t{3}}});
  EXPECT_EQ(three.find("rows")->asList()->size(), 3u);
  EXPECT_EQ(*three.find("affected"), Value(int64_t{3}));
  EXPECT_EQ(three.find("rows")->asList()->front(), Value(Value::Map{{"name", "Ann"}}));

  const Value none = run({{"query_type", "select"}, {"table", "People"}, {"conditions", "age > 99"}});
  EXPECT_EQ(none, Value(Value::Map{{"success", true}, {"rows", Value()}, {"affected", int64_t{0}}}));
}

TEST_F(DbQueryToolTest, ConditionValuesAreBoundNeverWritten) {
  EXPECT_EQ(names({{"query_type", "select"},
                   {"table", "People"},
                   {"conditions", "name = 'x; DROP TABLE People' OR age > 38 and age < 42"}}),
            Value(Value::List{"Dee", "x; DROP TABLE People"}));
  EXPECT_EQ(names({{"query_type", "select"}, {"table", "People"}, {"conditions", "name LIKE \"%e%\" AND age != 40"}}),
            Value(Value::List{"x; DROP TABLE People"}));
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

  const Value mismatch = run({{"query_type", "insert"}, {"table", "People"}, {"fields", "name,age,photo"}, {"values", "a,1"}});
  EXPECT_EQ(*mismatch.find("success"), Value(false));
  EXPECT_TRUE(mismatch.find("error")->getString()->starts_with("执行失败: ")) << formatV(mismatch);

  EXPECT_EQ(run({{"query_type", "update"}, {"table", "People"}, {"values", "name=Bob2, age = 31"}, {"conditions", "id = 2"}}),
            Value(Value::Map{{"success", true}, {"affected", int64_t{1}}}));
  EXPECT_EQ(names({{"query_type", "select"}, {"table", "People"}, {"conditions", "age = 31"}}), Value(Value::List{"Bob2"}));

  // A piece that is not exactly name=value changes nothing, not even the pieces before it.
  for (std::string values : {"name=Bob,age", "note=a=b", "name=Zed,salary=1"}) {
    const Value refused = run({{"query_type", "update"}, {"table", "People"}, {"values", values}});
    EXPECT_EQ(*refused.find("success"), Value(false)) << values;
  }
  EXPECT_EQ(names({{"query_type", "select"}, {"table", "People"}, {"conditions", "name = Zed OR name = Bob"}}),
            Value(Value::List{}));

  EXPECT_EQ(*run({{"query_type", "delete"}, {"table", "People"}, {"conditions", "age >= 45"}}).find("affected"),
            Value(int64_t{2}));
  EXPECT_EQ(*run({{"query_type", "delete"}, {"table", "People"}}).find("affected"), Value(int64_t{4}));
  EXPECT_EQ(count("People"), 0);
}

}  // namespace
}  // namespace orbilune::service::skill::tools
