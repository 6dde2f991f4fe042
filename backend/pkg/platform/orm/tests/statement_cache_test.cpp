// Statement reuse: each connection keeps its prepared statements by SQL text.
// The pool here has one connection, so every statement meets the same cache.

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pkg/platform/orm/db.h"

namespace orbilune::platform::orm {
namespace {

namespace fs = std::filesystem;

class StatementCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "orm-cache-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    auto db = Db::open(path());
    ASSERT_TRUE(db) << db.error().message();
    db_ = *db;
    db_->setMaxOpenConns(1);
    run("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE)");
    run("INSERT INTO t (id, name) VALUES (1, 'one'), (2, 'two'), (3, 'three')");
  }
  void TearDown() override {
    db_.reset();
    fs::remove_all(dir_);
  }

  std::string path() const { return (dir_ / "test.db").string(); }

  void run(const std::string& sql, const Params& params = {}) {
    auto r = db_->exec(ctx_, sql, params);
    ASSERT_TRUE(r) << sql << ": " << r.error().message();
  }

  // Each row's values as text, joined by '|'.
  std::vector<std::string> rows(const std::string& sql, const Params& params = {}) {
    auto r = db_->query(ctx_, sql, params);
    EXPECT_TRUE(r) << sql << ": " << r.error().message();
    std::vector<std::string> out;
    if (!r) return out;
    for (const Row& row : *r) {
      std::string line;
      for (std::size_t i = 0; i < row.size(); ++i) {
        if (i) line += '|';
        line += row[i].isNull() ? "NULL" : row[i].kind() == Kind::Integer ? std::to_string(row[i].int64())
                                                                           : row[i].bytes();
      }
      out.push_back(line);
    }
    return out;
  }

  fs::path dir_;
  std::shared_ptr<Db> db_;
  Context ctx_ = Context::Background();
};

TEST_F(StatementCacheTest, OneQueryRunManyTimesIsPreparedOnce) {
  const auto before = db_->stats();
  for (int i = 0; i < 60; ++i) {
    const int64_t id = 1 + i % 3;
    EXPECT_EQ(rows("SELECT name FROM t WHERE id = ?", {Value(id)}),
              std::vector<std::string>{id == 1 ? "one" : id == 2 ? "two" : "three"});
  }
  const auto after = db_->stats();
  EXPECT_EQ(after.prepares - before.prepares, 1);
  EXPECT_EQ(after.cacheHits - before.cacheHits, 59);
  EXPECT_EQ(after.statements - before.statements, 60);
  EXPECT_EQ(after.cachedStatements, before.cachedStatements + 1);
}

// A use that fails leaves the statement reset and unbound, so the next use
// of the same text starts clean (and the write's lock is not kept).
TEST_F(StatementCacheTest, AStatementThatFailedIsReusedClean) {
  const std::string insert = "INSERT INTO t (id, name) VALUES (?, ?)";
  run(insert, {Value(int64_t{4}), Value("four")});
  const auto before = db_->stats();
  auto dup = db_->exec(ctx_, insert, {Value(int64_t{5}), Value("four")});
  ASSERT_FALSE(dup);
  const auto* code = as<SqliteError>(dup.error());
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->extendedCode, SQLITE_CONSTRAINT_UNIQUE);
  auto tooFew = db_->exec(ctx_, insert, {Value(int64_t{6})});
  ASSERT_FALSE(tooFew);
  EXPECT_EQ(tooFew.error().message(), "sql: expected 2 arguments, got 1");
  run(insert, {Value(int64_t{5}), Value("five")});
  EXPECT_EQ(db_->stats().prepares, before.prepares);
  EXPECT_EQ(rows("SELECT id, name FROM t WHERE id > 3 ORDER BY id"), (std::vector<std::string>{"4|four", "5|five"}));

  // Another connection can write: nothing was left holding a lock.
  auto other = Db::open(path());
  ASSERT_TRUE(other);
  auto wrote = (*other)->exec(ctx_, "INSERT INTO t (id, name) VALUES (9, 'nine')");
  EXPECT_TRUE(wrote) << wrote.error().message();
}

TEST_F(StatementCacheTest, ManyDistinctTextsKeepTheCacheWithinItsBound) {
  const int64_t bound = static_cast<int64_t>(Db::kStatementCacheCapacity);
  auto text = [](int i) { return "SELECT ? + " + std::to_string(i); };
  for (int i = 0; i < 3 * bound; ++i) {
    EXPECT_EQ(rows(text(i), {Value(int64_t{1})}), std::vector<std::string>{std::to_string(i + 1)});
    // The first text stays in use, so it is never the least recently used.
    EXPECT_EQ(rows(text(0), {Value(int64_t{1})}), std::vector<std::string>{"1"});
    ASSERT_LE(db_->stats().cachedStatements, bound) << "after " << i + 1 << " texts";
  }
  EXPECT_EQ(db_->stats().cachedStatements, bound);

  const auto before = db_->stats();
  (void)rows(text(0), {Value(int64_t{1})});           // kept: used all along
  (void)rows(text(3 * bound - 1), {Value(int64_t{1})});  // kept: the newest
  EXPECT_EQ(db_->stats().prepares, before.prepares);
  (void)rows(text(1), {Value(int64_t{1})});  // evicted long ago
  EXPECT_EQ(db_->stats().prepares, before.prepares + 1);
  EXPECT_EQ(db_->stats().cachedStatements, bound);
}

TEST_F(StatementCacheTest, ATextOfSeveralStatementsIsNotCached) {
  const std::string two = "INSERT INTO t (name) VALUES (?); INSERT INTO t (name) VALUES (?)";
  const auto before = db_->stats();
  run(two, {Value("a"), Value("b")});
  run(two, {Value("c"), Value("d")});
  const auto after = db_->stats();
  EXPECT_EQ(after.prepares - before.prepares, 4);
  EXPECT_EQ(after.cacheHits, before.cacheHits);
  EXPECT_EQ(after.cachedStatements, before.cachedStatements);
  EXPECT_EQ(rows("SELECT name FROM t WHERE id > 3 ORDER BY id"), (std::vector<std::string>{"a", "b", "c", "d"}));
}

// A cached statement whose table changed between two uses still answers
// from the table as it is now, whether the change came through the same
// connection or through another one.
TEST_F(StatementCacheTest, ASchemaChangeBetweenTwoUsesGivesTheRightRows) {
  struct Case {
    const char* name;
    std::vector<const char*> change;
    std::vector<std::string> star;    // SELECT * FROM t ORDER BY id
    std::vector<std::string> byName;  // SELECT id FROM t WHERE name = 'two'
  };
  const std::vector<Case> cases = {
      {"a column added",
       {"ALTER TABLE t ADD COLUMN extra TEXT NOT NULL DEFAULT 'x'"},
       {"1|one|x", "2|two|x", "3|three|x"},
       {"2"}},
      {"the table recreated with other columns and rows",
       {"DROP TABLE t", "CREATE TABLE t (name TEXT, id INTEGER PRIMARY KEY, note TEXT)",
        "INSERT INTO t (id, name, note) VALUES (7, 'two', 'n7'), (8, 'eight', NULL)"},
       {"two|7|n7", "eight|8|NULL"},
       {"7"}},
  };
  for (const bool sameConnection : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (sameConnection ? ", same connection" : ", another connection"));
      run("DROP TABLE IF EXISTS t");
      run("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE)");
      run("INSERT INTO t (id, name) VALUES (1, 'one'), (2, 'two'), (3, 'three')");
      EXPECT_EQ(rows("SELECT * FROM t ORDER BY id"), (std::vector<std::string>{"1|one", "2|two", "3|three"}));
      EXPECT_EQ(rows("SELECT id FROM t WHERE name = 'two'"), std::vector<std::string>{"2"});

      if (sameConnection) {
        for (const char* sql : c.change) run(sql);
      } else {
        auto other = Db::open(path());
        ASSERT_TRUE(other);
        for (const char* sql : c.change) ASSERT_TRUE((*other)->exec(ctx_, sql)) << sql;
      }
      const auto before = db_->stats();
      EXPECT_EQ(rows("SELECT * FROM t ORDER BY id"), c.star);
      EXPECT_EQ(rows("SELECT id FROM t WHERE name = 'two'"), c.byName);
      // Both came from the cache: SQLite prepared them again itself.
      EXPECT_EQ(db_->stats().cacheHits - before.cacheHits, 2);
    }
  }
}

TEST(SqliteSetupTest, MemoryStatisticsAreOffBeforeSqliteStarts) {
  // This binary calls SQLite first through the ORM's open.
  const std::string dir = (fs::temp_directory_path() / "orm-memstat").string();
  fs::create_directories(dir);
  auto db = Db::open(dir + "/m.db");
  ASSERT_TRUE(db);
  ASSERT_TRUE((*db)->exec(Context::Background(), "CREATE TABLE IF NOT EXISTS m (v TEXT); INSERT INTO m VALUES ('x')"));
  EXPECT_TRUE(memoryStatisticsOff());
  EXPECT_EQ(sqlite3_memory_used(), 0);
  db->reset();
  fs::remove_all(dir);
}

}  // namespace
}  // namespace orbilune::platform::orm
