/*
 * Exercises database start-up end to end on real SQLite files in temporary directories: the tables
 * made from the row types, the SQL file migrations run after them, and the call that chains both.
 * The migration tests put SQL files in one of two places, auto-migrate, then run the file
 * migrations and compare the printed lines with the recorded versions and the resulting tables.
 * Auto-migration has to come first, because it makes both the table that records versions and the
 * tasks table that one migration needs. The last tests start from an old one-column membership
 * table and check when its key is replaced.
 */
#include "internal/repository/schema.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/model/schema_migration.h"
#include "pkg/platform/logger.h"
#include "pkg/platform/orm/crud.h"
#include "pkg/platform/orm/db.h"
#include "pkg/platform/orm/entity.h"
#include "pkg/platform/orm/schema.h"
#include "pkg/platform/tests/file_text.h"
#include "tests/harness/captured_log.h"
#include "tests/harness/temp_dir.h"

namespace orbilune::repository {
namespace {

namespace fs = std::filesystem;
namespace orm = platform::orm;

// ------------------------------------------------------------ row types

TEST(AutoMigration, RowTypesComeInTheirFixedOrder) {
  // Start-up hands the row types to the auto-migration in this order.
  const std::vector<std::string> want = {
      "agents", "projects", "project_agents", "messages", "tasks", "skills", "agent_skills", "experiences",
      "task_templates", "schema_migrations", "sandbox_files", "project_artifacts", "key_values", "skill_audits",
      "skill_permissions", "skill_test_cases", "skill_test_reports", "project_task_reports", "experience_items",
      "experience_summaries", "soul_profiles", "soul_matches", "experience_lib", "users", "workspaces",
      "workspace_members", "auth_sessions", "subscriptions", "workspace_model_bindings", "usage_events",
      "brands", "content_plans", "content_assets", "content_metrics", "platform_accounts", "trend_items",
      "publish_jobs", "platform_comments", "leads", "agent_roles", "agent_service_offerings",
      "agent_service_orders", "external_agents", "persona_profiles", "playbooks", "playbook_runs",
  };
  std::vector<std::string> got;
  for (const auto& schema : allRowTypes()) got.push_back(schema.table);
  // Comparing vectors checks order as well as content, so a row type that is added, removed or
  // moved needs the same change in the list above.
  EXPECT_EQ(got, want);
}

// ------------------------------------------------------------ migrations

// From the build, not __FILE__: a compiler cache may make source paths relative.
const fs::path kSourceMigrations = ORBILUNE_MIGRATIONS_DIR;

// These tables come from the 003_workflow file and have no row type, so auto-migration alone does
// not create them.
const std::set<std::string> kWorkflowTables = {"workflows",          "workflow_nodes",      "workflow_edges",
                                               "workflow_instances", "workflow_assignments", "workflow_node_executions"};

// Everything written to f so far; closes f.
std::string readAll(std::FILE* f) {
  // The qualified name picks the platform helper; unqualified, this function would call itself.
  // The std::tmpfile streams passed in are deleted from disk when closed.
  std::string text = platform::testing::readAll(f);
  std::fclose(f);
  return text;
}

// 003 is printed before 002: the expected text fixes the run order, which is not the numeric one.
constexpr const char* kBothLines =
    "Migration 003_workflow applied successfully\nMigration 002_add_task_fields applied successfully\n";

// <t>/cfg/orbilune.db, with the migrations wherever a test puts them.
class Migrations : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X's in place, so tmpl must be a writable buffer and holds the real
    // directory name afterwards.
    std::string tmpl = (fs::temp_directory_path() / "migrations-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    fs::create_directories(root_ / "cfg");
    // Stands in for the working directory, so a test can steer the lookup without changing the
    // process's own.
    fs::create_directories(root_ / "elsewhere");
    dbPath_ = (root_ / "cfg" / "orbilune.db").string();
    auto db = openDB(dbPath_);
    ASSERT_TRUE(db) << db.error().message();
    db_ = *db;
  }
  void TearDown() override {
    // Let go of the database before its files are removed.
    db_.reset();
    fs::remove_all(root_);
  }

  void installMigrations(const fs::path& dir) {
    fs::create_directories(dir);
    fs::copy(kSourceMigrations, dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }
  void autoMigrate() {
    // The qualifier is required, since the member of the same name hides the free function. A
    // failed ASSERT here leaves only this helper, and the calling test carries on.
    auto r = repository::autoMigrate(*db_);
    ASSERT_TRUE(r) << r.error().message();
  }
  // Runs the file migrations and returns what they printed.
  std::string run() {
    // The database is in cfg, so the lookup tries root_/migrations first and then
    // elsewhere/migrations. The output goes to a temporary stream that the test can read back
    // whole.
    std::FILE* out = std::tmpfile();
    runMigrations(*db_, dbPath_, MigrationOptions{out, nullptr, root_ / "elsewhere"});
    return readAll(out);
  }
  std::set<std::string> names(const std::string& type) {
    // SQLite's own objects have names starting with sqlite_; leaving them out keeps the table
    // count exact.
    auto rows = db_->query(ctx_, "SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%'", {type});
    EXPECT_TRUE(rows);
    std::set<std::string> out;
    for (const auto& r : *rows) out.insert(r[0].bytes());
    return out;
  }
  std::set<std::string> recorded() {
    auto rows = db_->query(ctx_, "SELECT version FROM schema_migrations");
    EXPECT_TRUE(rows);
    std::set<std::string> out;
    for (const auto& r : *rows) out.insert(r[0].bytes());
    return out;
  }
  std::set<std::string> columns(const std::string& table) {
    auto rows = db_->query(ctx_, "SELECT name FROM pragma_table_info(?)", {table});
    EXPECT_TRUE(rows);
    std::set<std::string> out;
    for (const auto& r : *rows) out.insert(r[0].bytes());
    return out;
  }

  fs::path root_;
  std::string dbPath_;
  std::shared_ptr<orm::Db> db_;
  platform::Context ctx_ = platform::Context::Background();
};

TEST_F(Migrations, FreshDatabaseGetsEveryTableAndBothMigrationsOnce) {
  installMigrations(root_ / "migrations");
  autoMigrate();
  EXPECT_EQ(run(), kBothLines);

  const auto tables = names("table");
  // 46 row types plus the 6 workflow tables make 52. The exact count also catches a table that
  // nobody listed, which the two loops below would miss.
  EXPECT_EQ(tables.size(), 46u + 6u);
  for (const auto& schema : allRowTypes()) EXPECT_TRUE(tables.contains(schema.table)) << schema.table;
  for (const auto& t : kWorkflowTables) EXPECT_TRUE(tables.contains(t)) << t;
  EXPECT_EQ(recorded(), (std::set<std::string>{"003_workflow", "002_add_task_fields"}));

  const auto taskColumns = columns("tasks");
  EXPECT_TRUE(taskColumns.contains("output_directory"));
  // Auto-migration does not make this column, so finding it proves that the 002 migration changed
  // the table.
  EXPECT_TRUE(taskColumns.contains("verified_at"));

  // The word unique is an SQL keyword and needs quotes as a column name. One map can hold both
  // tables' indexes because it is keyed by index name.
  auto idx = db_->query(ctx_, "SELECT name, \"unique\" FROM pragma_index_list('tasks') UNION ALL "
                              "SELECT name, \"unique\" FROM pragma_index_list('skills')");
  ASSERT_TRUE(idx);
  std::map<std::string, int64_t> unique;
  for (const auto& r : *idx) unique[r[0].bytes()] = r[1].int64();
  ASSERT_TRUE(unique.contains("idx_tasks_project_id"));
  EXPECT_EQ(unique["idx_tasks_project_id"], 0);
  ASSERT_TRUE(unique.contains("idx_skills_name"));
  EXPECT_EQ(unique["idx_skills_name"], 1);

  // Both versions are recorded by now, so the second run skips them.
  EXPECT_EQ(run(), "");  // a second start prints neither line
  EXPECT_EQ(recorded().size(), 2u);
}

TEST_F(Migrations, WorkflowTablesTakeTheirDefaults) {
  installMigrations(root_ / "migrations");
  autoMigrate();
  run();
  // Category, version and status are left out so that the SQL file's own defaults fill them in.
  ASSERT_TRUE(db_->exec(ctx_, "INSERT INTO workflows (id, name, config, created_at, updated_at) "
                              "VALUES ('w', 'n', '{}', 't', 't')"));
  ASSERT_TRUE(db_->exec(ctx_, "INSERT INTO workflow_nodes (id, workflow_id, name, type, config, created_at, "
                              "updated_at) VALUES ('n', 'w', 'n', 'task', '{}', 't', 't')"));
  auto w = db_->queryRow(ctx_, "SELECT category, version, status FROM workflows");
  ASSERT_TRUE(w);
  EXPECT_EQ((*w)["category"].bytes(), "general");
  EXPECT_EQ((*w)["version"].int64(), 1);
  EXPECT_EQ((*w)["status"].bytes(), "draft");
  auto n = db_->queryRow(ctx_, "SELECT timeout, retry_count, position_x FROM workflow_nodes");
  ASSERT_TRUE(n);
  EXPECT_EQ((*n)["timeout"].int64(), 300);
  EXPECT_EQ((*n)["retry_count"].int64(), 3);
  EXPECT_EQ((*n)["position_x"].int64(), 0);
  // A workflow needs its config.
  EXPECT_FALSE(db_->exec(ctx_, "INSERT INTO workflows (id, name, created_at, updated_at) VALUES ('x', 'n', 't', 't')"));
}

TEST_F(Migrations, FallsBackToTheWorkingDirectory) {
  // Nothing is placed beside the database directory, so only the fallback can supply these files.
  installMigrations(root_ / "elsewhere" / "migrations");
  autoMigrate();
  EXPECT_EQ(run(), kBothLines);
  EXPECT_TRUE(names("table").contains("workflows"));
}

TEST_F(Migrations, WithoutADirectoryNothingRuns) {
  autoMigrate();
  // A missing directory is tolerated: the run prints nothing and records nothing, and the tables
  // from auto-migration stay as they were.
  EXPECT_EQ(run(), "");
  EXPECT_TRUE(recorded().empty());
  EXPECT_FALSE(names("table").contains("workflows"));
  EXPECT_FALSE(columns("tasks").contains("verified_at"));
}

TEST_F(Migrations, AFailingStatementLeavesTheMigrationForTheNextStart) {
  const fs::path dir = root_ / "migrations";
  fs::create_directories(dir);
  // The middle statement is a syntax error between two valid ones. The run goes on past it, so one
  // and two are created, but the version is not recorded and the whole file is tried again next
  // time.
  std::ofstream(dir / "003_workflow.sql") << "CREATE TABLE one (x);\nCREATE TABLE broken (;\nCREATE TABLE two (y);\n";
  autoMigrate();
  EXPECT_EQ(run(), "");
  EXPECT_TRUE(recorded().empty());
  EXPECT_TRUE(names("table").contains("two"));  // the others still ran

  // Opening the stream truncates the old script, and the temporary closes at the end of the
  // statement, so the text is on disk before run(). Table one survives from the first attempt, so
  // without IF NOT EXISTS the retry would fail again.
  std::ofstream(dir / "003_workflow.sql") << "CREATE TABLE IF NOT EXISTS one (x);\nCREATE TABLE fixed (z);\n";
  EXPECT_EQ(run(), "Migration 003_workflow applied successfully\n");
  EXPECT_EQ(recorded(), (std::set<std::string>{"003_workflow"}));
  EXPECT_TRUE(names("table").contains("fixed"));
}

TEST_F(Migrations, AnUnreadableFileStaysUnrecorded) {
  const fs::path dir = root_ / "migrations";
  fs::create_directories(dir / "003_workflow.sql");  // present, but cannot be read as a file
  // An empty script still counts as applied. The failure of 003 before it does not stop 002.
  std::ofstream(dir / "002_add_task_fields.sql");
  autoMigrate();
  EXPECT_EQ(run(), "Migration 002_add_task_fields applied successfully\n");
  EXPECT_EQ(recorded(), (std::set<std::string>{"002_add_task_fields"}));
}

TEST_F(Migrations, TaskFieldsWaitForTheTasksTable) {
  const fs::path dir = root_ / "migrations";
  fs::create_directories(dir);
  std::ofstream(dir / "002_add_task_fields.sql");
  // Creates only the version table, so that a missing tasks table is the one thing that can hold
  // the migration back. The script is empty, so the failure comes from what the migration does to
  // tasks beyond the script.
  ASSERT_TRUE(orm::AutoMigrate(*db_, {orm::schemaOf<model::SchemaMigrationModel>()}));
  EXPECT_EQ(run(), "");  // no tasks table: "no such table" is a real failure
  EXPECT_TRUE(recorded().empty());
  autoMigrate();
  EXPECT_EQ(run(), "Migration 002_add_task_fields applied successfully\n");
}

TEST_F(Migrations, MigrationsDirIsBesideTheDatabaseDirectory) {
  installMigrations(root_ / "migrations");
  EXPECT_EQ(migrationsDir(dbPath_, root_ / "elsewhere"), root_ / "migrations");
  fs::remove_all(root_ / "migrations");
  // The fallback path is returned although no such directory exists here; callers cannot take the
  // result as proof of one.
  EXPECT_EQ(migrationsDir(dbPath_, root_ / "elsewhere"), root_ / "elsewhere" / "migrations");
}

// ------------------------------------------------------------ start-up

TEST_F(Migrations, StartDatabaseResolvesTheRelativePathAndLogsEachStep) {
  installMigrations(root_ / "migrations");
  std::FILE* logOut = std::tmpfile();
  const platform::Logger log(std::make_shared<platform::LogSink>(logOut));
  // The relative path is resolved against the directory passed in, not the process's working
  // directory.
  auto db = startDatabase("./second.db", root_ / "cfg", log);
  ASSERT_TRUE(db) << db.error().message();
  ASSERT_NE(*db, nullptr);
  EXPECT_TRUE(fs::exists(root_ / "cfg" / "second.db"));

  const std::string text = readAll(logOut);
  // The logged path is the cleaned absolute one, without the "./" of the argument.
  const std::string path = (root_ / "cfg" / "second.db").string();
  EXPECT_NE(text.find("\"path\":\"" + path + "\""), std::string::npos) << text;
  const auto connected = text.find("\"message\":\"database connected\"");
  const auto migrated = text.find("\"message\":\"database schema migrated\"");
  ASSERT_NE(connected, std::string::npos) << text;
  ASSERT_NE(migrated, std::string::npos) << text;
  EXPECT_LT(connected, migrated);
}

// Each failure names start-up's line for it and keeps the reason; nothing
// is logged for it here, that is the caller's.
TEST_F(Migrations, StartDatabaseFailuresCarryTheirStepAndReason) {
  // SQLite reads the header only when the file is first used, so opening this file succeeds and
  // the error surfaces in the auto-migration step.
  std::ofstream(root_ / "cfg" / "garbage.db") << std::string(4096, 'x');
  const struct {
    const char* name;
    std::string path;
    const char* what;
    const char* reason;
  } cases[] = {
      {"missing directory", (root_ / "no" / "such" / "x.db").string(), "failed to connect database",
       "unable to open database file: no such file or directory"},
      {"not a database", "garbage.db", "failed to auto-migrate schema", "file is not a database"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::FILE* logOut = std::tmpfile();
    const platform::Logger log(std::make_shared<platform::LogSink>(logOut));
    auto db = startDatabase(c.path, root_ / "cfg", log);
    ASSERT_FALSE(db);
    EXPECT_EQ(db.error().message(), c.what);
    // The outer message names the step, while the driver's reason is kept one level down as the
    // cause.
    ASSERT_TRUE(db.error().cause());
    EXPECT_EQ(db.error().cause()->message(), c.reason);
    EXPECT_EQ(readAll(logOut).find("schema migrated"), std::string::npos);
  }
}


// ------------------------------------------------------------ membership key

// The id-only stub of workspace_members that files made before memberships
// had columns hold.
class StubMemberships : public ::testing::Test {
 protected:
  void SetUp() override {
    auto db = openDB((dir_.path() / "orbilune.db").string());
    ASSERT_TRUE(db) << db.error().message();
    db_ = *db;
    ASSERT_TRUE(db_->exec(ctx_, R"(CREATE TABLE "workspace_members" ("id" text,PRIMARY KEY ("id")))"));
  }
  std::vector<std::string> key() {
    std::vector<std::string> out;
    // pk is 0 for columns outside the primary key and otherwise their position in it from 1, so
    // sorting by it gives the key's column order.
    auto rows = db_->query(ctx_, "SELECT name FROM pragma_table_info('workspace_members') WHERE pk > 0 ORDER BY pk");
    EXPECT_TRUE(rows);
    for (const auto& r : rows.value_or(std::vector<orm::Row>{})) out.push_back(r[0].bytes());
    return out;
  }

  // Declared before db_ so that it is destroyed after it: the handle goes before the directory
  // does.
  orbilune::testing::TempDir dir_;
  std::shared_ptr<orm::Db> db_;
  const platform::Context ctx_ = platform::Context::Background();
};

TEST_F(StubMemberships, AnEmptyStubIsRebuiltWithThePairAsItsKey) {
  orbilune::testing::CapturedLog log;
  ASSERT_TRUE(autoMigrate(*db_, &log.logger));
  EXPECT_EQ(key(), (std::vector<std::string>{"workspace_id", "user_id"}));
  // Rebuilding an empty table loses nothing, so it is done without a log line.
  EXPECT_EQ(log.text(), "");
  // A second start finds the key and changes nothing.
  ASSERT_TRUE(db_->exec(ctx_, "INSERT INTO workspace_members (workspace_id, user_id, joined_at) VALUES ('w', 'u', 1)"));
  ASSERT_TRUE(autoMigrate(*db_, &log.logger));
  // The row is still there after the second start. A failed count becomes 0 and fails the check
  // too.
  EXPECT_EQ(orm::countRows(*db_, ctx_, "SELECT COUNT(*) FROM workspace_members", {}).value_or(0), 1);
}

TEST_F(StubMemberships, AStubHoldingRowsKeepsThemAndItsKeyAndSaysSo) {
  // This row has only an id, with no workspace or user from which the new key could be filled.
  ASSERT_TRUE(db_->exec(ctx_, "INSERT INTO workspace_members (id) VALUES ('m1')"));
  orbilune::testing::CapturedLog log;
  // Keeping the old key is not an error: auto-migration still succeeds and reports it by a warning
  // that carries the row count.
  ASSERT_TRUE(autoMigrate(*db_, &log.logger));
  EXPECT_EQ(key(), (std::vector<std::string>{"id"}));
  EXPECT_EQ(orm::countRows(*db_, ctx_, "SELECT COUNT(*) FROM workspace_members", {}).value_or(0), 1);
  const auto warning = log.find("workspace_members keeps its old id key: the table holds rows");
  ASSERT_TRUE(warning) << log.text();
  EXPECT_EQ((*warning)["rows"], 1);
}

}  // namespace
}  // namespace orbilune::repository
