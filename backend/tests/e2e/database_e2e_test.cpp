// Database opening and migrations as the real binary runs them.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/harness/server_process.h"
#include "tests/harness/temp_server_dir.h"

namespace orbilune::testing {
namespace {

namespace fs = std::filesystem;

const char* const kWorkflowTables[] = {"workflows",          "workflow_nodes",       "workflow_edges",
                                       "workflow_instances", "workflow_assignments", "workflow_node_executions"};
const char* const kMigrationLines[] = {"Migration 003_workflow applied successfully",
                                       "Migration 002_add_task_fields applied successfully"};

// Read-only look at a database file the server wrote.
class DbView {
 public:
  explicit DbView(const fs::path& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << "open " << path << ": " << sqlite3_errmsg(db_);
    }
  }
  ~DbView() { sqlite3_close(db_); }
  std::vector<std::string> column(const std::string& sql) const {
    std::vector<std::string> out;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
      return out;
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(st, 0);
      out.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
    }
    sqlite3_finalize(st);
    return out;
  }
  std::set<std::string> tables() const {
    auto v = column("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'");
    return {v.begin(), v.end()};
  }

 private:
  sqlite3* db_ = nullptr;
};

int countLines(const ServerProcess& s, const std::string& line) {
  const auto lines = s.stdoutLines();
  return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

TEST(DatabaseE2E, FreshDatabaseGetsSchemaAndBothMigrationsOnce) {
  TempServerDir dir;
  dir.installMigrations();
  {
    ServerProcess server(dir);
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(server.waitForMessage("database schema migrated"));
    for (const char* line : kMigrationLines) EXPECT_EQ(countLines(server, line), 1) << line;
    const auto connected = server.waitForMessage("database connected");
    ASSERT_TRUE(connected);
    EXPECT_EQ(connected->field("path"), (dir.cfgDir() / "orbilune.db").string());
    ASSERT_EQ(server.stop(), 0);
  }
  {
    DbView db(dir.cfgDir() / "orbilune.db");
    const auto tables = db.tables();
    EXPECT_EQ(tables.size(), 46u + 6u);
    for (const char* t : kWorkflowTables) EXPECT_TRUE(tables.count(t)) << t;
    EXPECT_EQ(db.column("SELECT version FROM schema_migrations ORDER BY version"),
              (std::vector<std::string>{"002_add_task_fields", "003_workflow"}));
    const auto taskColumns = db.column("SELECT name FROM pragma_table_info('tasks')");
    for (const char* c : {"output_directory", "verified_at", "retry_count", "max_retries", "output_address"}) {
      EXPECT_NE(std::find(taskColumns.begin(), taskColumns.end(), c), taskColumns.end()) << c;
    }
    EXPECT_EQ(db.column("SELECT name FROM sqlite_master WHERE type='index' AND name='idx_tasks_project_id'").size(), 1u);
    EXPECT_EQ(db.column("SELECT \"unique\" FROM pragma_index_list('skills') WHERE name='idx_skills_name'"),
              std::vector<std::string>{"1"});
  }
  ServerProcess again(dir);
  ASSERT_TRUE(again.start());
  ASSERT_TRUE(again.waitForMessage("database schema migrated"));
  for (const char* line : kMigrationLines) EXPECT_EQ(countLines(again, line), 0) << line;
  EXPECT_EQ(again.stop(), 0);
}

TEST(DatabaseE2E, MigrationsUnderTheWorkingDirectoryAreUsed) {
  TempServerDir dir;
  const fs::path work = dir.root() / "work";
  fs::create_directories(work);
  fs::copy(ORBILUNE_MIGRATIONS_DIR, work / "migrations", fs::copy_options::recursive);
  ServerOptions opts;
  opts.cwd = work;
  ServerProcess server(dir, opts);
  ASSERT_TRUE(server.start());
  ASSERT_TRUE(server.waitForMessage("database schema migrated"));
  for (const char* line : kMigrationLines) EXPECT_EQ(countLines(server, line), 1) << line;
  ASSERT_EQ(server.stop(), 0);
  EXPECT_TRUE(DbView(dir.cfgDir() / "orbilune.db").tables().count("workflows"));
}

TEST(DatabaseE2E, NoMigrationsDirectoryRunsNoFileMigration) {
  TempServerDir dir;
  ServerProcess server(dir);
  ASSERT_TRUE(server.start());
  ASSERT_TRUE(server.waitForMessage("database schema migrated"));
  for (const char* line : kMigrationLines) EXPECT_EQ(countLines(server, line), 0) << line;
  ASSERT_EQ(server.stop(), 0);
  const auto tables = DbView(dir.cfgDir() / "orbilune.db").tables();
  EXPECT_EQ(tables.size(), 46u);
  EXPECT_FALSE(tables.count("workflows"));
}

TEST(DatabaseE2E, DatabaseInMissingDirectoryIsFatal) {
  TempServerDir dir("database:\n  path: no/such/dir/orbilune.db\n");
  ServerProcess server(dir);
  ASSERT_TRUE(server.launch());
  EXPECT_EQ(server.waitExit(), 1);
  const auto fatal = server.waitForMessage("failed to connect database", std::chrono::seconds(1));
  ASSERT_TRUE(fatal);
  EXPECT_EQ(fatal->level(), "fatal");
  EXPECT_TRUE(fatal->field("error").has_value());
}

}  // namespace
}  // namespace orbilune::testing
