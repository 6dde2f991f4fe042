#pragma once
// A fresh database in its own temp dir, migrated by start-up's own code
// with the source migrations (the harness's MigratedDb with file
// migrations), and plain SQL over it.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/repository/repositories.h"
#include "pkg/platform/clock.h"
#include "pkg/platform/orm/db.h"
#include "tests/harness/fixed_time.h"
#include "tests/harness/migrated_db.h"

namespace orbilune::repository::testing {

namespace orm = platform::orm;

class RepoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store_.emplace(orbilune::testing::MigratedDbOptions{.fileMigrations = true});
    ASSERT_FALSE(HasFailure());
    db = store_->db;
    repos = store_->repos;
  }

  void TearDown() override {
    repos = {};
    db.reset();
    store_.reset();
  }

  // One column of one row, read with plain SQL.
  orm::Value column(const std::string& sql, const orm::Params& params = {}) {
    auto row = db->queryRow(ctx, sql, params);
    EXPECT_TRUE(row.has_value()) << (row ? "" : row.error().message());
    return row ? (*row)[0] : orm::Value();
  }

  void exec(const std::string& sql, const orm::Params& params = {}) {
    auto r = db->exec(ctx, sql, params);
    ASSERT_TRUE(r.has_value()) << r.error().message();
  }

  const platform::Context ctx = platform::Context::Background();
  std::shared_ptr<orm::Db> db;
  Repositories repos;

 private:
  std::optional<orbilune::testing::MigratedDb> store_;
};

// The same database with repositories whose stamps follow a fake clock
// standing at 2024-01-02T03:04:05Z.
class ClockedRepoTest : public RepoTest {
 protected:
  static constexpr int64_t k20240102 = orbilune::testing::k20240102;

  void SetUp() override {
    RepoTest::SetUp();
    repos = makeRepositories(db, clock);
  }

  const std::shared_ptr<platform::FakeClock> clock =
      std::make_shared<platform::FakeClock>(orbilune::testing::kAt20240102);
};

// The ids of a listed result, in order; none when the list failed.
template <typename Row>
std::vector<std::string> idsOf(const platform::Result<std::vector<Row>>& list) {
  std::vector<std::string> ids;
  if (list) {
    for (const auto& row : *list) ids.push_back(row.ID);
  }
  return ids;
}

// The SQLite extended result code an error carries, or 0.
inline int sqliteCode(const platform::Error& err) {
  const auto* e = platform::as<orm::SqliteError>(err);
  return e ? e->extendedCode : 0;
}

}  // namespace orbilune::repository::testing
