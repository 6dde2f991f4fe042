#pragma once
// A fresh, migrated SQLite file in a directory of its own for one test:
// <tmp>/cfg/orbilune.db. With file migrations it is opened by start-up's own
// code, with a copy of the source migrations in <tmp>/migrations where the
// start-up looks first, so the schema (the workflow tables included) never
// depends on the host's /tmp or working directory.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "internal/repository/repositories.h"
#include "internal/repository/schema.h"
#include "pkg/platform/clock.h"
#include "pkg/platform/logger.h"
#include "pkg/platform/orm/crud.h"
#include "pkg/platform/orm/db.h"
#include "tests/harness/temp_dir.h"

namespace orbilune::testing {

struct MigratedDbOptions {
  // The file migrations after the automatic schema, as start-up runs them.
  bool fileMigrations = false;
  // What the repositories stamp times with; the system clock when null.
  std::shared_ptr<const platform::WallClock> clock;
};

class MigratedDb {
  TempDir dir_;  // first in, last out: the file outlives the handle

 public:
  explicit MigratedDb(const MigratedDbOptions& options = {}) {
    std::error_code ec;
    std::filesystem::create_directories(dir_.path() / "cfg", ec);
    EXPECT_FALSE(ec) << ec.message();
    if (options.fileMigrations) {
      startUp();
    } else {
      auto opened = repository::openDB(file().string());
      EXPECT_TRUE(opened) << opened.error().message();
      if (!opened) return;
      db = *opened;
      auto migrated = repository::autoMigrate(*db);
      EXPECT_TRUE(migrated) << migrated.error().message();
    }
    if (!db) return;
    repos = repository::makeRepositories(db, options.clock ? options.clock : platform::systemClock());
  }

  // The one integer of a COUNT or similar query.
  int64_t count(const std::string& sql, const platform::orm::Params& params = {}) const {
    auto n = platform::orm::countRows(*db, platform::Context::Background(), sql, params);
    EXPECT_TRUE(n) << n.error().message();
    return n.value_or(-1);
  }

  void exec(const std::string& sql, const platform::orm::Params& params = {}) const {
    auto r = db->exec(platform::Context::Background(), sql, params);
    EXPECT_TRUE(r) << r.error().message();
  }

  // The database file (its -wal file sits beside it).
  std::filesystem::path file() const { return dir_.path() / "cfg" / "orbilune.db"; }

  std::shared_ptr<platform::orm::Db> db;
  repository::Repositories repos;

 private:
  void startUp() {
    std::error_code ec;
    std::filesystem::copy(ORBILUNE_MIGRATIONS_DIR, dir_.path() / "migrations",
                          std::filesystem::copy_options::recursive, ec);
    EXPECT_FALSE(ec) << ORBILUNE_MIGRATIONS_DIR << ": " << ec.message();
    // Start-up logs each step at info; only warnings would matter here.
    const platform::Logger quiet(std::make_shared<platform::LogSink>(nullptr));
    auto started = repository::startDatabase("orbilune.db", dir_.path() / "cfg", quiet);
    EXPECT_TRUE(started) << started.error().message() << ": "
                         << started.error().cause().value_or(started.error()).message();
    if (started) db = *started;
  }
};

}  // namespace orbilune::testing
