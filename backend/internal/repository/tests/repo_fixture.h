#pragma once
// A fresh database in its own temp dir, migrated by start-up's own code:
// <tmp>/cfg/orbilune.db with a copy of the source migrations in
// <tmp>/migrations, where the start-up looks first, so the schema (the
// workflow tables included) never depends on the host's /tmp or working
// directory.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "internal/repository/repositories.h"
#include "internal/repository/schema.h"
#include "pkg/platform/clock.h"
#include "pkg/platform/logger.h"
#include "pkg/platform/orm/db.h"

namespace orbilune::repository::testing {

namespace orm = platform::orm;

class RepoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "orbilune-repo-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    std::error_code ec;
    std::filesystem::create_directories(dir_ / "cfg", ec);
    ASSERT_FALSE(ec) << ec.message();
    std::filesystem::copy(ORBILUNE_MIGRATIONS_DIR, dir_ / "migrations", std::filesystem::copy_options::recursive, ec);
    ASSERT_FALSE(ec) << ORBILUNE_MIGRATIONS_DIR << ": " << ec.message();
    logOut_ = std::fopen("/dev/null", "w");
    ASSERT_NE(logOut_, nullptr);
    const platform::Logger log(std::make_shared<platform::LogSink>(logOut_, platform::Level::Warn));
    auto started = startDatabase("orbilune.db", dir_ / "cfg", log);
    ASSERT_TRUE(started) << started.error().message() << ": " << started.error().cause().value_or(started.error()).message();
    db = *started;
    repos = makeRepositories(db);
  }

  void TearDown() override {
    repos = {};
    db.reset();
    if (logOut_) std::fclose(logOut_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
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
  std::filesystem::path dir_;
  std::FILE* logOut_ = nullptr;
};

// The same database with repositories whose stamps follow a fake clock
// standing at 2024-01-02T03:04:05Z.
class ClockedRepoTest : public RepoTest {
 protected:
  static constexpr int64_t k20240102 = 1704164645;

  void SetUp() override {
    RepoTest::SetUp();
    repos = makeRepositories(db, clock);
  }

  const std::shared_ptr<platform::FakeClock> clock =
      std::make_shared<platform::FakeClock>(std::chrono::system_clock::time_point(std::chrono::seconds(k20240102)));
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
