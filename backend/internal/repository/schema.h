#pragma once
// Opening the database and bringing its schema up to date: the automatic
// migration of the row types, then the file migrations of the migrations
// directory, recorded in schema_migrations.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "pkg/platform/error.h"
#include "pkg/platform/orm/schema.h"

namespace orbilune::platform {
class Logger;
}
namespace orbilune::platform::orm {
class Db;
}

namespace orbilune::repository {

// Opens (creating when missing) the SQLite file at path; the schema is untouched.
platform::Result<std::shared_ptr<platform::orm::Db>> openDB(const std::string& path);

// The 46 row types of the automatic schema migration, in their fixed order.
// A new entity adds its line at the end; tables that a file migration
// creates (the workflow tables) stay out.
std::vector<platform::orm::TableSchema> allRowTypes();

// Creates the tables of the row types and adds their missing columns and
// indexes, in one transaction. A workspace_members table still keyed by
// `id` alone (files made before memberships had columns) is rebuilt with the
// (workspace_id, user_id) key while it holds no rows; one with rows keeps
// its key and a warning goes to log (stderr when null).
platform::Result<void> autoMigrate(platform::orm::Db& db, const platform::Logger* log = nullptr);

struct MigrationOptions {
  std::FILE* out = stdout;                // the "applied successfully" lines
  const platform::Logger* log = nullptr;  // warnings; plain lines on stderr when null
  // Base of the ./migrations fallback; empty means the process's working directory.
  std::filesystem::path workingDir;
};

// dirname(dbPath)/../migrations, or ./migrations when the first does not exist.
std::filesystem::path migrationsDir(const std::string& dbPath, const std::filesystem::path& workingDir = {});

// Runs 003_workflow and 002_add_task_fields when their files are present and
// they are not yet recorded. A migration is recorded, and its line printed,
// only when every statement succeeded; otherwise it is left to run again at
// the next start. Never fails.
void runMigrations(platform::orm::Db& db, const std::string& dbPath, const MigrationOptions& opts = {});

// Start-up: resolves database.path against configDir, opens the database
// with the pool limits, migrates the schema and logs each step at info.
// A failure's text is start-up's line for it ("failed to connect database",
// "failed to auto-migrate schema") and its cause the reason; the caller
// decides what the failure ends.
platform::Result<std::shared_ptr<platform::orm::Db>> startDatabase(const std::string& dbPathAsWritten,
                                                                   const std::filesystem::path& configDir,
                                                                   const platform::Logger& log);

}  // namespace orbilune::repository
