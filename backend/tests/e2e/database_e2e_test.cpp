// Database opening and migrations as the real binary runs them.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/harness/db_view.h"
#include "tests/harness/server_process.h"
#include "tests/harness/temp_server_dir.h"

namespace orbilune::testing {
namespace {

namespace fs = std::filesystem;

// Each test here starts a server process on its own temporary directory, waits until it logs that
// the schema is migrated, and counts the migration lines on its stdout. The server is then stopped
// and the SQLite file it left behind is opened to compare tables, columns and indexes. The tests
// differ in where the migration files lie: installed in the directory, under the working
// directory, or nowhere. The last test gives a path that cannot be opened and expects the process
// to exit.
const char* const kWorkflowTables[] = {"workflows",          "workflow_nodes",       "workflow_edges",
                                       "workflow_instances", "workflow_assignments", "workflow_node_executions"};
const char* const kMigrationLines[] = {"Migration 003_workflow applied successfully",
                                       "Migration 002_add_task_fields applied successfully"};

// Whole lines are compared, so a migration line with a prefix or suffix would count as zero.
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
    // The server has stopped by now, so the file is read in its final state with no other process
    // writing to it.
    DbView db(dir.cfgDir() / "orbilune.db");
    const auto tables = db.tables();
    // 46 tables exist without any migration file, as NoMigrationsDirectoryRunsNoFileMigration
    // checks, and the workflow migration adds the six in kWorkflowTables. A new table in either
    // group changes these counts.
    EXPECT_EQ(tables.size(), 46u + 6u);
    for (const char* t : kWorkflowTables) EXPECT_TRUE(tables.count(t)) << t;
    EXPECT_EQ(db.column("SELECT version FROM schema_migrations ORDER BY version"),
              (std::vector<std::string>{"002_add_task_fields", "003_workflow"}));
    const auto taskColumns = db.column("SELECT name FROM pragma_table_info('tasks')");
    for (const char* c : {"output_directory", "verified_at", "retry_count", "max_retries", "output_address"}) {
      EXPECT_NE(std::find(taskColumns.begin(), taskColumns.end(), c), taskColumns.end()) << c;
    }
    EXPECT_EQ(db.column("SELECT name FROM sqlite_master WHERE type='index' AND name='idx_tasks_project_id'").size(), 1u);
    // The column name is quoted because UNIQUE is an SQL keyword. The flag comes back as text,
    // hence "1".
    EXPECT_EQ(db.column("SELECT \"unique\" FROM pragma_index_list('skills') WHERE name='idx_skills_name'"),
              std::vector<std::string>{"1"});
  }
  // A second process on the same directory finds both versions recorded in schema_migrations, so
  // neither migration line may appear again.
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
  // The recursive copy creates "migrations" itself but not its parent, so "work" has to exist
  // first.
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
  // This process is expected to end by itself, so the test waits for exit code 1 and never calls
  // stop.
  ASSERT_TRUE(server.launch());
  EXPECT_EQ(server.waitExit(), 1);
  const auto fatal = server.waitForMessage("failed to connect database", std::chrono::seconds(1));
  ASSERT_TRUE(fatal);
  EXPECT_EQ(fatal->level(), "fatal");
  EXPECT_TRUE(fatal->field("error").has_value());
}

}  // namespace
}  // namespace orbilune::testing
