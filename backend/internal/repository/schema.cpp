/*
 * Brings the schema up to date in two stages with different rules for failure. autoMigrate works
 * from the row types in one transaction, and its failure ends startDatabase. Runner then applies
 * the file migrations, where a failure is just a warning and the version stays unrecorded. The
 * order matters: Runner looks up and stores versions in schema_migrations, whose row type belongs
 * to the first stage.
 */
#include "internal/repository/schema.h"

#include <functional>
#include <optional>

#include <fmt/format.h>

#include "internal/model/agent.h"
#include "internal/model/agent_role.h"
#include "internal/model/agent_service_offering.h"
#include "internal/model/agent_service_order.h"
#include "internal/model/agent_skill.h"
#include "internal/model/auth_session.h"
#include "internal/model/brand.h"
#include "internal/model/content_asset.h"
#include "internal/model/content_metric.h"
#include "internal/model/content_plan.h"
#include "internal/model/experience.h"
#include "internal/model/experience_item.h"
#include "internal/model/experience_lib.h"
#include "internal/model/experience_summary.h"
#include "internal/model/external_agent.h"
#include "internal/model/key_value.h"
#include "internal/model/lead.h"
#include "internal/model/message.h"
#include "internal/model/persona_profile.h"
#include "internal/model/platform_account.h"
#include "internal/model/platform_comment.h"
#include "internal/model/playbook.h"
#include "internal/model/playbook_run.h"
#include "internal/model/project.h"
#include "internal/model/project_agent.h"
#include "internal/model/project_artifact.h"
#include "internal/model/project_task_report.h"
#include "internal/model/publish_job.h"
#include "internal/model/sandbox_file.h"
#include "internal/model/schema_migration.h"
#include "internal/model/skill.h"
#include "internal/model/skill_audit.h"
#include "internal/model/skill_permission.h"
#include "internal/model/skill_test_case.h"
#include "internal/model/skill_test_report.h"
#include "internal/model/soul_match.h"
#include "internal/model/soul_profile.h"
#include "internal/model/subscription.h"
#include "internal/model/task.h"
#include "internal/model/task_template.h"
#include "internal/model/trend_item.h"
#include "internal/model/usage_event.h"
#include "internal/model/user.h"
#include "internal/model/workspace.h"
#include "internal/model/workspace_member.h"
#include "internal/model/workspace_model_binding.h"
#include "pkg/platform/fs/file.h"
#include "pkg/platform/logger.h"
#include "pkg/platform/orm/crud.h"
#include "pkg/platform/orm/db.h"
#include "pkg/platform/orm/entity.h"
#include "pkg/platform/orm/schema.h"
#include "pkg/platform/orm/sql_script.h"

namespace orbilune::repository {

namespace fs = std::filesystem;
using platform::Error;
using platform::Result;

namespace {

// Both pool limits are set by startDatabase straight after opening, before a migration asks for a
// connection.
constexpr int kMaxIdleConns = 10;
constexpr int kMaxOpenConns = 100;

// Whether a status query on p succeeds.
bool statOk(const fs::path& p) { return platform::fs::stat(p).has_value(); }

// Only "does not exist" counts; any other failure keeps the path.
bool notFound(const fs::path& p) {
  auto st = platform::fs::stat(p);
  return !st && platform::isNotExist(st.error());
}

// Applies single file migrations. Both migrations take the same path: leave if recorded, build the
// statements, run them through runAll, then either warn or record. It holds the database and the
// options by reference, so both must outlive it.
class Runner {
 public:
  Runner(platform::orm::Db& db, const MigrationOptions& opts) : db_(db), opts_(opts) {}

  // The version is formatted straight into the SQL text, here and in record, so it must be a
  // constant without quotes. When the count fails the migration is tried again rather than
  // skipped.
  bool recorded(std::string_view version) {
    auto row = db_.queryRow(ctx_, fmt::format("SELECT COUNT(*) FROM schema_migrations WHERE version = '{}'", version));
    return row && (*row)[0].int64() > 0;  // a failed count counts as 0
  }

  // Records version and prints its line; a failure leaves it for the next start.
  void record(std::string_view version) {
    // The row may already exist, since recorded also answers false when its count fails. OR
    // REPLACE then overwrites it on a key conflict instead of failing.
    auto r = db_.exec(ctx_, fmt::format("INSERT OR REPLACE INTO schema_migrations (version, applied_at) "
                                        "VALUES ('{}', datetime('now'))",
                                        version));
    // The migration's own statements are committed by now. If this insert fails they stay in
    // effect and run once more at the next start.
    if (!r) return warn(version, r.error());
    // A string_view need not end in a null byte, so the length is passed along with the pointer.
    std::fprintf(opts_.out, "Migration %.*s applied successfully\n", static_cast<int>(version.size()),
                 version.data());
    // Flushed so that the line shows at once even when out is a buffered file or pipe.
    std::fflush(opts_.out);
  }

  // Returns void so that callers can write "return warn(...)" as their way out; the error goes no
  // further than this message.
  void warn(std::string_view version, const Error& e) {
    constexpr std::string_view what = "migration not applied, it runs again at the next start";
    if (opts_.log) {
      opts_.log->warn().str("migration", version).err(e).msg(what);
    } else {
      std::fprintf(stderr, "warning: %s: %.*s: %s\n", std::string(what).c_str(), static_cast<int>(version.size()),
                   version.data(), e.what());
    }
  }

  void workflow(const fs::path& file) {
    constexpr std::string_view version = "003_workflow";
    if (recorded(version)) return;
    auto text = platform::fs::readFile(file);
    if (!text) return warn(version, text.error());
    std::vector<std::string> statements;
    // A chunk that trimComment leaves empty is dropped, so no empty statement is sent to the
    // database.
    for (const auto& chunk : platform::orm::splitStatements(*text)) {
      if (std::string stmt = platform::orm::trimComment(chunk); !stmt.empty()) statements.push_back(std::move(stmt));
    }
    // No error is harmless here, so one failing statement leaves the version unrecorded. The
    // statements that did succeed are committed all the same and run again next time, so whatever
    // is added to the script must bear being run twice.
    const auto firstFailure = runAll(statements, [](const Error&) { return false; });
    if (firstFailure) return warn(version, *firstFailure);
    record(version);
  }

  void taskFields() {
    constexpr std::string_view version = "002_add_task_fields";
    if (recorded(version)) return;
    // SQLite adds one column per ALTER TABLE, so each pair becomes its own statement. The first
    // gives "ALTER TABLE tasks ADD COLUMN retry_count INTEGER DEFAULT 0".
    static constexpr std::pair<std::string_view, std::string_view> kColumns[] = {
        {"retry_count", "INTEGER DEFAULT 0"}, {"max_retries", "INTEGER DEFAULT 3"}, {"output_address", "TEXT"},
        {"output_directory", "TEXT"},         {"verified_at", "TEXT"},
    };
    std::vector<std::string> statements;
    for (const auto& [name, type] : kColumns) {
      statements.push_back(fmt::format("ALTER TABLE {} ADD COLUMN {} {}", "tasks", name, type));
    }
    // The automatic migration has usually added some of these already.
    const auto firstFailure = runAll(statements, [](const Error& e) {
      // Matches the text of SQLite's message for a column that is already there. If two of the
      // five columns exist, their two errors are passed over, the other three are added and the
      // migration is recorded. Any other error still counts as a failure.
      return e.message().find("duplicate column name") != std::string::npos;
    });
    if (firstFailure) return warn(version, *firstFailure);
    record(version);
  }

 private:
  // Runs every statement, going on past failures, and returns the first
  // failure that is not harmless. One transaction keeps a fresh database
  // to one write to disk.
  std::optional<Error> runAll(const std::vector<std::string>& statements,
                              const std::function<bool(const Error&)>& harmless) {
    // If the transaction cannot begin, nothing has run and that error is the result.
    auto tx = db_.begin(ctx_);
    if (!tx) return tx.error();
    std::optional<Error> first;
    for (const auto& stmt : statements) {
      // Keeps the earliest error that matters. Should statement 1 fail harmlessly and statements 2
      // and 4 fail for real, the error of statement 2 is returned, and 3 and 5 are still tried.
      if (auto r = tx->exec(ctx_, stmt); !r && !harmless(r.error()) && !first) first = r.error();
    }
    // Commits even after a failed statement, so the work of the others is kept. A commit error is
    // returned just when no statement error came before it.
    if (auto r = tx->commit(); !r && !first) first = r.error();
    return first;
  }

  platform::orm::Db& db_;
  const MigrationOptions& opts_;
  platform::Context ctx_ = platform::Context::Background();
};

// The id-keyed stub of workspace_members cannot take the composite key in
// place (AutoMigrate never changes a key), so an empty one is dropped for
// AutoMigrate to create anew.
Result<void> rebuildStubMemberships(platform::orm::Executor& tx, const platform::Logger* log) {
  // A background context carries no deadline or cancellation, so the check is not cut short by a
  // caller.
  const platform::Context ctx = platform::Context::Background();
  auto info = tx.query(ctx, "SELECT name FROM pragma_table_info('workspace_members') WHERE pk > 0 ORDER BY pk");
  if (!info) return platform::fail(info.error());
  // A missing table yields 0 rows and the (workspace_id, user_id) key yields 2, so both leave
  // here. The size is tested first because the name of the first row can be read only if there is
  // one.
  if (info->size() != 1 || (*info)[0][0].bytes() != "id") return {};  // no table, or keyed already
  auto rows = platform::orm::countRows(tx, ctx, "SELECT COUNT(*) FROM workspace_members", {});
  if (!rows) return platform::fail(rows.error());
  // Dropping a table with rows would lose memberships, so it is left alone. The result is still
  // success, and start-up goes on with the old key.
  if (*rows > 0) {
    constexpr std::string_view what = "workspace_members keeps its old id key: the table holds rows";
    if (log) {
      log->warn().i64("rows", *rows).msg(what);
    } else {
      std::fprintf(stderr, "warning: %s\n", std::string(what).c_str());
    }
    return {};
  }
  // The drop is part of the caller's transaction, so it takes effect only with the commit that
  // also brings the new table.
  if (auto r = tx.exec(ctx, "DROP TABLE workspace_members"); !r) return platform::fail(r.error());
  return {};
}

}  // namespace

std::vector<platform::orm::TableSchema> allRowTypes() {
  using platform::orm::schemaOf;
  // WorkspaceMember must stay in this list: rebuildStubMemberships may have dropped its table just
  // before, and this entry is what brings it back.
  return {
      schemaOf<model::Agent>(),
      schemaOf<model::Project>(),
      schemaOf<model::ProjectAgent>(),
      schemaOf<model::MessageModel>(),
      schemaOf<model::Task>(),
      schemaOf<model::Skill>(),
      schemaOf<model::AgentSkill>(),
      schemaOf<model::ExperienceModel>(),
      schemaOf<model::TaskTemplate>(),
      schemaOf<model::SchemaMigrationModel>(),
      schemaOf<model::SandboxFile>(),
      schemaOf<model::ProjectArtifact>(),
      schemaOf<model::KeyValueModel>(),
      schemaOf<model::SkillAudit>(),
      schemaOf<model::PermissionModel>(),
      schemaOf<model::SkillTestCase>(),
      schemaOf<model::SkillTestReport>(),
      schemaOf<model::ProjectTaskReport>(),
      schemaOf<model::ExperienceItem>(),
      schemaOf<model::ExperienceSummary>(),
      schemaOf<model::SoulProfile>(),
      schemaOf<model::SoulMatch>(),
      schemaOf<model::ExperienceLibModel>(),
      schemaOf<model::User>(),
      schemaOf<model::Workspace>(),
      schemaOf<model::WorkspaceMember>(),
      schemaOf<model::AuthSession>(),
      schemaOf<model::Subscription>(),
      schemaOf<model::WorkspaceModelBinding>(),
      schemaOf<model::UsageEvent>(),
      schemaOf<model::Brand>(),
      schemaOf<model::ContentPlan>(),
      schemaOf<model::ContentAsset>(),
      schemaOf<model::ContentMetric>(),
      schemaOf<model::PlatformAccount>(),
      schemaOf<model::TrendItem>(),
      schemaOf<model::PublishJob>(),
      schemaOf<model::PlatformComment>(),
      schemaOf<model::Lead>(),
      schemaOf<model::AgentRole>(),
      schemaOf<model::AgentServiceOffering>(),
      schemaOf<model::AgentServiceOrder>(),
      schemaOf<model::ExternalAgent>(),
      schemaOf<model::PersonaProfile>(),
      schemaOf<model::Playbook>(),
      schemaOf<model::PlaybookRun>(),
  };
}

Result<std::shared_ptr<platform::orm::Db>> openDB(const std::string& path) { return platform::orm::Db::open(path); }

// One transaction: all or nothing, and one write to disk on a fresh file.
Result<void> autoMigrate(platform::orm::Db& db, const platform::Logger* log) {
  auto tx = db.begin(platform::Context::Background());
  if (!tx) return platform::fail(tx.error());
  // Has to come before AutoMigrate. The other way round, a dropped table would be missing until
  // the next start.
  if (auto r = rebuildStubMemberships(*tx, log); !r) return r;
  if (auto r = platform::orm::AutoMigrate(*tx, allRowTypes()); !r) return r;
  // The early returns above skip this commit, so a failed step leaves none of the changes behind.
  return tx->commit();
}

// For "/srv/app/data/main.db" the first choice is "/srv/app/migrations". A bare "main.db" has an
// empty parent path and gives "../migrations". The ".." is resolved on the text alone, without
// following symbolic links.
fs::path migrationsDir(const std::string& dbPath, const fs::path& workingDir) {
  const fs::path beside = (fs::path(dbPath).parent_path() / ".." / "migrations").lexically_normal();
  if (!notFound(beside)) return beside;
  // The fallback is returned without a check that it exists; runMigrations looks for each file
  // itself.
  return workingDir.empty() ? fs::path("migrations") : workingDir / "migrations";
}

// The two migrations are independent: a failure in the first ends in a warning and the second is
// still tried.
void runMigrations(platform::orm::Db& db, const std::string& dbPath, const MigrationOptions& opts) {
  const fs::path dir = migrationsDir(dbPath, opts.workingDir);
  Runner run(db, opts);
  // A file that cannot be queried for whatever reason counts as absent, and its migration is
  // skipped without a warning.
  if (const fs::path f = dir / "003_workflow.sql"; statOk(f)) run.workflow(f);
  // Only the file's presence matters; its content is never read.
  if (statOk(dir / "002_add_task_fields.sql")) run.taskFields();
}

Result<std::shared_ptr<platform::orm::Db>> startDatabase(const std::string& dbPathAsWritten, const fs::path& configDir,
                                                         const platform::Logger& log) {
  fs::path p(dbPathAsWritten);
  // With configDir "/etc/app", "../data/main.db" becomes "/etc/data/main.db". The resolved path is
  // also the one given to runMigrations, so the migrations directory follows the configuration's
  // place and not the process's working directory.
  if (!p.is_absolute()) p = (configDir / p).lexically_normal();
  const std::string path = p.string();

  auto db = openDB(path);
  if (!db) return platform::fail(Error("failed to connect database", db.error()));
  log.info().str("path", path).msg("database connected");
  (*db)->setMaxIdleConns(kMaxIdleConns);
  (*db)->setMaxOpenConns(kMaxOpenConns);

  // Stops before the file migrations, which need the tables of this step.
  if (auto r = autoMigrate(**db, &log); !r) return platform::fail(Error("failed to auto-migrate schema", r.error()));
  // The temporary options live until this call ends, which covers the Runner that refers to them.
  // The empty working directory makes the fallback a relative "migrations".
  runMigrations(**db, path, MigrationOptions{stdout, &log, {}});
  // runMigrations reports no result, so this line is logged even when a file migration has warned.
  log.info().msg("database schema migrated");
  return *db;
}

}  // namespace orbilune::repository
