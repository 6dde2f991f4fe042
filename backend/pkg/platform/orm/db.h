#pragma once
// The SQLite handle: a pool of connections, statements with bound
// parameters and transactions. Callers pass constant SQL and bind every value.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/orm/value.h"

namespace orbilune::platform::orm {

// A lookup that matched no row: "record not found". Compare with is().
const Error& ErrRecordNotFound();

// Kept on every error that SQLite reported (find it with as<SqliteError>()).
struct SqliteError {
  int code;          // primary result code, e.g. SQLITE_BUSY
  int extendedCode;  // e.g. SQLITE_CONSTRAINT_UNIQUE
};

// True when err (or a cause) is SQLite's UNIQUE constraint failure, not a
// primary-key one.
bool isUniqueViolation(const Error& err);

// Called with each row's columns in select order. The cells view SQLite's
// buffers for that row and are good until the call returns; a failure
// stops the statement and is what each() returns.
using RowVisitor = std::function<Result<void>(std::span<const Cell>)>;

// What both the pooled handle and a transaction can run. The statement is
// interrupted (sqlite3_interrupt) when ctx ends, and then fails with ctx's error.
class Executor {
 public:
  virtual ~Executor() = default;
  // Runs sql (several statements allowed); returns the rows changed by the last.
  virtual Result<int64_t> exec(const Context& ctx, std::string_view sql, const Params& params = {}) = 0;
  // Runs one statement and returns all its rows.
  virtual Result<std::vector<Row>> query(const Context& ctx, std::string_view sql,
                                         const Params& params = {}) = 0;
  // Runs one statement and hands each row to visit, copying nothing: for
  // a reader that decodes the columns straight into its records.
  virtual Result<void> each(const Context& ctx, std::string_view sql, const Params& params,
                            const RowVisitor& visit) = 0;
  // The first row, or ErrRecordNotFound().
  Result<Row> queryRow(const Context& ctx, std::string_view sql, const Params& params = {});
};

class Tx;

// What a statement is about to do, as SQLite's authorizer tells it while
// the statement is prepared (also for each statement of a trigger it fires).
struct Access {
  enum class Kind { Read, Insert, Update, Delete, Select, Function, Pragma, Attach, Detach, Transaction, Other };
  Kind kind = Kind::Other;
  // Read, Insert, Update, Delete: the table; Pragma: the pragma's name;
  // Attach: the file; Detach: the schema name.
  std::string_view object;
  // Read, Update: the column; Pragma: its argument; Function: its name.
  std::string_view detail;
};
// True lets the action be; false fails the statement as "not authorized".
using Authorizer = std::function<bool(const Access&)>;

struct OpenOptions {
  // Asked about every action of every statement each connection prepares.
  Authorizer authorizer;
};

// Whether SQLite's memory statistics are off in this process: the ORM turns
// them off at its first open, which SQLite takes only before anything has
// initialised it.
bool memoryStatisticsOff();

// One SQLite file behind a pool of connections. Thread-safe: each statement
// or transaction checks a connection out and returns it when done. Every new
// connection gets a busy time-out of 5000 ms and no other setting.
//
// Each connection keeps up to kStatementCacheCapacity prepared statements by
// SQL text (the least recently used goes first), so a text run again on it
// is not prepared again; a text holding several statements is prepared for
// each use.
class Db final : public Executor {
 public:
  // Opens (creating when missing) the file at path. Fails when the directory
  // does not exist or the file cannot be opened.
  static Result<std::shared_ptr<Db>> open(const std::string& path);
  static Result<std::shared_ptr<Db>> open(const std::string& path, OpenOptions options);
  ~Db() override;
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  // Defaults: 10 idle, 100 open. A checkout beyond max open waits for a
  // returned connection (or for ctx to end).
  //
  // A connection returned past max idle stays for the linger before it
  // closes, so load beyond the bound does not reopen connections (each
  // parsing the schema again, its statement cache empty) on every request.
  // A connection idle for the linger also gives back its unused page cache.
  // Zero: one past max idle closes at once and caches are kept.
  static constexpr std::chrono::milliseconds kIdleLinger{2000};
  void setMaxIdleConns(int n);
  void setMaxOpenConns(int n);
  void setIdleLinger(std::chrono::steady_clock::duration linger);
  // A route runs a handful of texts and the repositories a few hundred in
  // all; 64 keeps each request family's texts hot (the variable-length
  // IN (...) lists churn through the rest) at some hundred kilobytes per
  // connection.
  static constexpr std::size_t kStatementCacheCapacity = 64;
  struct PoolStats {
    int open;
    int idle;
    // Statements so far that found another connection holding the lock
    // (or the pool's turn to write) and waited for it.
    int64_t lockWaits = 0;
    // Statements started so far on any connection (SQLite's trace hook), so
    // a test can see how many statements a call costs.
    int64_t statements = 0;
    // The statement caches: texts prepared, uses served from a cache, and
    // the statements the open connections keep now.
    int64_t prepares = 0;
    int64_t cacheHits = 0;
    int64_t cachedStatements = 0;
    // The page caches of the idle connections, in bytes.
    int64_t idleCacheBytes = 0;
  };
  PoolStats stats() const;
  const std::string& path() const;

  // A statement that finds another connection's lock waits for it up to
  // 5 s in all (then SQLite's "database is locked"), or until its context
  // ends, which it then reports. So does begin().
  Result<int64_t> exec(const Context& ctx, std::string_view sql, const Params& params = {}) override;
  Result<std::vector<Row>> query(const Context& ctx, std::string_view sql,
                                 const Params& params = {}) override;
  Result<void> each(const Context& ctx, std::string_view sql, const Params& params,
                    const RowVisitor& visit) override;

  // BEGIN IMMEDIATE on a connection held until commit or rollback.
  Result<Tx> begin(const Context& ctx);

  // The file's change counter as of its last commit, by this process or
  // any other: read under a read lock, so no write is half-way in the file.
  // Two equal readings mean nothing was committed between them. Empty for a
  // file in WAL mode (whose commits leave the counter alone) or one that
  // holds no database yet.
  Result<std::optional<uint32_t>> changeCounter(const Context& ctx);

  struct Pool;

 private:
  explicit Db(std::shared_ptr<Pool> pool);
  std::shared_ptr<Pool> pool_;
};

// A transaction on one connection; rolled back on destruction unless committed.
class Tx final : public Executor {
 public:
  Tx(Tx&&) noexcept;
  Tx& operator=(Tx&&) noexcept;
  ~Tx() override;

  Result<void> commit();
  Result<void> rollback();

  Result<int64_t> exec(const Context& ctx, std::string_view sql, const Params& params = {}) override;
  Result<std::vector<Row>> query(const Context& ctx, std::string_view sql,
                                 const Params& params = {}) override;
  Result<void> each(const Context& ctx, std::string_view sql, const Params& params,
                    const RowVisitor& visit) override;

  struct Impl;

 private:
  friend class Db;
  explicit Tx(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace orbilune::platform::orm
