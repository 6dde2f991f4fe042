#pragma once
// Read-only look at a database file the server wrote. Header-only: only the
// end-to-end tests, which link SQLite, include it.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace orbilune::testing {

class DbView {
 public:
  explicit DbView(const std::filesystem::path& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << "open " << path << ": " << sqlite3_errmsg(db_);
    }
    // The server may hold the write lock at the moment of a read.
    sqlite3_busy_timeout(db_, 5000);
  }
  ~DbView() { sqlite3_close(db_); }
  DbView(const DbView&) = delete;
  DbView& operator=(const DbView&) = delete;

  // The first column of every row, as text ("" for NULL).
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

}  // namespace orbilune::testing
