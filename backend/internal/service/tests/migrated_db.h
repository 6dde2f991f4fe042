#pragma once
// A fresh, migrated SQLite file in a directory of its own for one test.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "internal/repository/schema.h"
#include "internal/service/tests/temp_dir.h"
#include "pkg/platform/orm/crud.h"
#include "pkg/platform/orm/db.h"

namespace orbilune::service::testing {

class MigratedDb {
  TempDir dir_;  // first in, last out: the file outlives the handle

 public:
  MigratedDb() {
    auto opened = repository::openDB((dir_.path() / "orbilune.db").string());
    EXPECT_TRUE(opened) << opened.error().message();
    if (!opened) return;
    db = *opened;
    auto migrated = repository::autoMigrate(*db);
    EXPECT_TRUE(migrated) << migrated.error().message();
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
  std::filesystem::path file() const { return dir_.path() / "orbilune.db"; }

  std::shared_ptr<platform::orm::Db> db;
};

}  // namespace orbilune::service::testing
