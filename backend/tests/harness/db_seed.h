#pragma once
// Writes into a database file the server made: a test seeds the rows no
// route creates yet. Header-only, as DbView: only the end-to-end tests, which
// link SQLite, include it. The tables exist once the server has started
// there; seeding while it runs is fine (each statement waits for its lock).
//
//   DbSeed seed(dir.cfgDir() / "orbilune.db");
//   seed.exec("INSERT INTO workspaces (id, name, owner_id, plan, created_at, updated_at) "
//             "VALUES (?, ?, ?, ?, ?, ?)", {"w1", "Acme", "u1", "starter", now, now});

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <variant>

namespace orbilune::testing {

// A value bound to one "?" of a statement.
struct SeedValue {
  std::variant<std::nullptr_t, int64_t, double, std::string> v;
  SeedValue(std::nullptr_t) : v(nullptr) {}
  template <std::integral I>
  SeedValue(I n) : v(static_cast<int64_t>(n)) {}
  SeedValue(double d) : v(d) {}
  SeedValue(const char* s) : v(std::string(s)) {}
  SeedValue(std::string s) : v(std::move(s)) {}
};

class DbSeed {
 public:
  explicit DbSeed(const std::filesystem::path& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << "open " << path << ": " << sqlite3_errmsg(db_);
    }
    // The server may hold the write lock at the moment of a write.
    sqlite3_busy_timeout(db_, 5000);
  }
  ~DbSeed() { sqlite3_close(db_); }
  DbSeed(const DbSeed&) = delete;
  DbSeed& operator=(const DbSeed&) = delete;

  // Runs one statement with its values bound in order; a failure fails the test.
  bool exec(const std::string& sql, std::initializer_list<SeedValue> values = {}) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
      return false;
    }
    int i = 0;
    for (const SeedValue& value : values) {
      ++i;
      if (const auto* n = std::get_if<int64_t>(&value.v)) sqlite3_bind_int64(st, i, *n);
      else if (const auto* d = std::get_if<double>(&value.v)) sqlite3_bind_double(st, i, *d);
      else if (const auto* s = std::get_if<std::string>(&value.v))
        sqlite3_bind_text(st, i, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
      else sqlite3_bind_null(st, i);
    }
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
      return false;
    }
    return true;
  }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace orbilune::testing
