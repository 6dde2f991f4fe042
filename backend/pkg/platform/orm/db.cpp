#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <list>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "pkg/platform/orm/db.h"
#include "pkg/platform/os_error.h"

namespace orbilune::platform::orm {

namespace {

using SteadyClock = std::chrono::steady_clock;

// How long a statement waits in all for another connection's lock.
constexpr SteadyClock::duration kLockWait = std::chrono::seconds(5);
// The pauses between tries, as SQLite's own busy time-out takes them.
constexpr std::chrono::milliseconds kLockRetry[] = {
    std::chrono::milliseconds(1),  std::chrono::milliseconds(2),  std::chrono::milliseconds(5),
    std::chrono::milliseconds(10), std::chrono::milliseconds(15), std::chrono::milliseconds(20),
    std::chrono::milliseconds(25), std::chrono::milliseconds(25), std::chrono::milliseconds(25),
    std::chrono::milliseconds(50), std::chrono::milliseconds(50), std::chrono::milliseconds(100)};

// The pool's counts of the statement caches (all connections together).
struct CacheCounts {
  std::atomic<int64_t> prepares = 0;
  std::atomic<int64_t> hits = 0;
  std::atomic<int64_t> size = 0;
};

// A connection's prepared statements by SQL text, the least recently used
// finalized when a new one would pass the bound. Its statements are used by
// the connection's one caller at a time, so none is in use when it is evicted.
class StatementCache {
 public:
  explicit StatementCache(CacheCounts* counts) : counts_(counts) {}
  ~StatementCache() { clear(); }
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;

  sqlite3_stmt* find(std::string_view sql) {
    const auto it = index_.find(sql);
    if (it == index_.end()) return nullptr;
    lru_.splice(lru_.begin(), lru_, it->second);
    if (counts_) counts_->hits.fetch_add(1, std::memory_order_relaxed);
    return it->second->stmt;
  }

  void put(std::string_view sql, sqlite3_stmt* stmt) {
    if (lru_.size() >= Db::kStatementCacheCapacity) {
      Entry& last = lru_.back();
      index_.erase(last.sql);
      sqlite3_finalize(last.stmt);
      lru_.pop_back();
      if (counts_) counts_->size.fetch_sub(1, std::memory_order_relaxed);
    }
    lru_.push_front(Entry{std::string(sql), stmt});
    // The key views the text held by the list node, which never moves.
    index_.emplace(lru_.front().sql, lru_.begin());
    if (counts_) counts_->size.fetch_add(1, std::memory_order_relaxed);
  }

  void clear() {
    for (Entry& e : lru_) sqlite3_finalize(e.stmt);
    if (counts_) counts_->size.fetch_sub(static_cast<int64_t>(lru_.size()), std::memory_order_relaxed);
    index_.clear();
    lru_.clear();
  }

 private:
  struct Entry {
    std::string sql;
    sqlite3_stmt* stmt;
  };
  std::list<Entry> lru_;  // most recently used first
  std::unordered_map<std::string_view, std::list<Entry>::iterator> index_;
  CacheCounts* counts_;
};

// The pool's one turn to write. SQLite's busy handler polls, so among many
// writers of this process some lose every retry and give up after
// kLockWait; writers that queue here wait for one another instead, and only
// another process's lock meets the busy wait. The holder runs one write
// statement, or a transaction from BEGIN IMMEDIATE to its end.
class WriteTurn {
 public:
  // Past this the write goes ahead without the turn, to SQLite's busy wait
  // and its "database is locked": a turn never held for ever keeps a write
  // from hanging.
  static constexpr SteadyClock::duration kWait = std::chrono::seconds(30);

  explicit WriteTurn(std::atomic<int64_t>* waits) : waits_(waits) {}

  // False when ctx ended first (its error is the caller's), or the wait ran out.
  bool take(const Context& ctx) {
    Context::Registration wake;  // ended after the lock: its callback takes the lock
    std::unique_lock lk(mu_);
    // A thread already holding the turn (a transaction writing beside it on
    // another connection) goes on as it did before the turn existed.
    if (held_ && owner_ == std::this_thread::get_id()) return false;
    if (held_) {
      waits_->fetch_add(1, std::memory_order_relaxed);
      lk.unlock();
      wake = ctx.onDone([this] {
        std::lock_guard g(mu_);
        freed_.notify_all();
      });
      lk.lock();
      const auto until = SteadyClock::now() + kWait;
      while (held_ && !ctx.isDone()) {
        if (freed_.wait_until(lk, until) == std::cv_status::timeout && held_) return false;
      }
      if (held_) return false;
    }
    held_ = true;
    owner_ = std::this_thread::get_id();
    return true;
  }

  void give() {
    {
      std::lock_guard lk(mu_);
      held_ = false;
      owner_ = {};
    }
    freed_.notify_all();  // a waiter whose context ended may take the wake-up and leave
  }

 private:
  std::mutex mu_;
  std::condition_variable freed_;
  bool held_ = false;
  std::thread::id owner_;
  std::atomic<int64_t>* waits_;  // the pool's lock waits, which these are too
};

// The turn for one statement or transaction, given back at the end of scope.
class TurnScope {
 public:
  TurnScope() = default;
  TurnScope(WriteTurn* turn, const Context& ctx) : turn_(turn && turn->take(ctx) ? turn : nullptr) {}
  TurnScope(TurnScope&& o) noexcept : turn_(std::exchange(o.turn_, nullptr)) {}
  TurnScope& operator=(TurnScope&& o) noexcept {
    if (this != &o) {
      release();
      turn_ = std::exchange(o.turn_, nullptr);
    }
    return *this;
  }
  ~TurnScope() { release(); }
  bool held() const { return turn_ != nullptr; }
  void release() {
    if (turn_) std::exchange(turn_, nullptr)->give();
  }

 private:
  WriteTurn* turn_ = nullptr;
};

// Wakes the pool's lock waits when one of its connections ends a
// statement, and with it maybe a lock, so a wait behind this process's
// writer ends at its commit rather than at the next pause of the poll. A
// lock another process holds still meets the pauses. Each statement notes
// the count of releases before it tries for its lock, so one that came
// between the failed try and the wait ends the wait at once.
class LockRelease {
 public:
  uint64_t releases() const { return releases_.load(); }

  void released() {
    releases_.fetch_add(1);
    if (waiters_.load() == 0) return;
    { std::lock_guard lk(mu_); }  // a waiter is either before its check or in the wait
    cv_.notify_all();
  }

  // Up to pause, unless a release came after seen, or ctx ends; true when
  // ctx ended.
  bool wait(const Context& ctx, SteadyClock::duration pause, uint64_t seen) {
    waiters_.fetch_add(1);
    const Context::Registration wake = ctx.onDone([this] {
      { std::lock_guard lk(mu_); }
      cv_.notify_all();
    });
    {
      std::unique_lock lk(mu_);
      cv_.wait_for(lk, pause, [&] { return releases_.load() != seen || ctx.isDone(); });
    }
    waiters_.fetch_sub(1);
    return ctx.isDone();
  }

 private:
  std::atomic<uint64_t> releases_ = 0;
  std::atomic<int> waiters_ = 0;
  std::mutex mu_;
  std::condition_variable cv_;
};

struct Conn {
  sqlite3* handle = nullptr;
  WriteTurn* writeTurn = nullptr;  // the pool's
  LockRelease* lockRelease = nullptr;  // the pool's
  uint64_t releasesSeen = 0;           // as the statement last tried for its lock
  // The context of the statement running on this connection (one at a
  // time: a connection is checked out to one caller); null between them.
  const Context* running = nullptr;
  SteadyClock::time_point lockWaitSince;
  std::atomic<int64_t>* lockWaits = nullptr;  // the pool's count
  CacheCounts* cacheCounts = nullptr;          // the pool's counts
  StatementCache cache;
  // Set while the connection is idle in the pool.
  SteadyClock::time_point idleSince;
  bool cacheReleased = false;

  Conn(sqlite3* h, CacheCounts* counts) : handle(h), cacheCounts(counts), cache(counts) {}
  ~Conn() {
    cache.clear();  // finalized first, so the close is not left pending
    sqlite3_close_v2(handle);
  }
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;
};

// SQLite's busy handler: called while another connection holds the lock,
// count being the tries so far for this lock. The pause between tries
// waits on the statement's context, so its end stops the wait at once;
// SQLite's own busy time-out sleeps where no context reaches. Returning 0
// gives up with SQLITE_BUSY.
int waitForLock(void* arg, int count) {
  auto& c = *static_cast<Conn*>(arg);
  const auto now = SteadyClock::now();
  if (count == 0) {
    c.lockWaitSince = now;
    if (c.lockWaits) c.lockWaits->fetch_add(1, std::memory_order_relaxed);
  }
  const auto left = c.lockWaitSince + kLockWait - now;
  if (left <= SteadyClock::duration::zero()) return 0;
  const Context ctx = c.running ? *c.running : Context::Background();
  if (ctx.isDone()) return 0;
  const auto pause = kLockRetry[std::min<std::size_t>(static_cast<std::size_t>(count), std::size(kLockRetry) - 1)];
  const auto wait = std::min<SteadyClock::duration>(pause, left);
  if (!c.lockRelease) return ctx.waitFor(wait) ? 0 : 1;
  const bool ended = c.lockRelease->wait(ctx, wait, c.releasesSeen);
  c.releasesSeen = c.lockRelease->releases();  // SQLite tries again next
  return ended ? 0 : 1;
}

// Before a statement's first step, which takes its lock.
void noteLockTry(Conn& c) {
  if (c.lockRelease) c.releasesSeen = c.lockRelease->releases();
}

Error sqliteError(sqlite3* h, int rc) {
  const int extended = h ? sqlite3_extended_errcode(h) : rc;
  std::string msg = h ? sqlite3_errmsg(h) : sqlite3_errstr(rc);
  return Error::typed(SqliteError{rc & 0xff, extended}, std::move(msg));
}

// A statement interrupted, or whose lock wait stopped, because its context
// ended reports the context's error.
Error statementError(sqlite3* h, int rc, const Context& ctx) {
  if ((rc & 0xff) == SQLITE_INTERRUPT || (rc & 0xff) == SQLITE_BUSY) {
    if (auto e = ctx.err()) return *e;
  }
  return sqliteError(h, rc);
}

// SQLite's trace hook: counts each statement as it starts.
int countStatement(unsigned, void* arg, void*, void*) {
  static_cast<std::atomic<int64_t>*>(arg)->fetch_add(1, std::memory_order_relaxed);
  return 0;
}

// Memory statistics cost every allocation a global mutex, shared by all
// connections; nothing here reads them. SQLite takes this setting only
// before it is initialised: when something in the process called it first,
// SQLITE_MISUSE comes back and the statistics stay on, which costs speed only.
bool turnMemoryStatisticsOff() {
  static const bool off = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
  return off;
}

Access::Kind accessKind(int action) {
  switch (action) {
    case SQLITE_READ: return Access::Kind::Read;
    case SQLITE_INSERT: return Access::Kind::Insert;
    case SQLITE_UPDATE: return Access::Kind::Update;
    case SQLITE_DELETE: return Access::Kind::Delete;
    case SQLITE_SELECT: return Access::Kind::Select;
    case SQLITE_FUNCTION: return Access::Kind::Function;
    case SQLITE_PRAGMA: return Access::Kind::Pragma;
    case SQLITE_ATTACH: return Access::Kind::Attach;
    case SQLITE_DETACH: return Access::Kind::Detach;
    case SQLITE_TRANSACTION: return Access::Kind::Transaction;
    default: return Access::Kind::Other;
  }
}

// SQLite's authorizer hook over the pool's Authorizer.
int authorize(void* arg, int action, const char* first, const char* second, const char*, const char*) {
  const auto& authorizer = *static_cast<const Authorizer*>(arg);
  Access access{.kind = accessKind(action)};
  const std::string_view a = first ? first : "";
  const std::string_view b = second ? second : "";
  switch (access.kind) {
    case Access::Kind::Function: access.detail = b; break;
    case Access::Kind::Select:
    case Access::Kind::Other: break;
    default:
      access.object = a;
      access.detail = b;
  }
  try {
    return authorizer(access) ? SQLITE_OK : SQLITE_DENY;
  } catch (...) {
    return SQLITE_DENY;
  }
}

Result<std::unique_ptr<Conn>> openConn(const std::string& path, std::atomic<int64_t>* lockWaits,
                                       std::atomic<int64_t>* statements, CacheCounts* cacheCounts,
                                       WriteTurn* writeTurn, LockRelease* lockRelease,
                                       const Authorizer* authorizer) {
  (void)turnMemoryStatisticsOff();
  sqlite3* h = nullptr;
  // No per-connection mutex: the pool hands a connection to one caller at a
  // time (checkout to giveBack, a Tx holding its lease throughout), and the
  // only call from another thread is sqlite3_interrupt, which SQLite allows
  // (InterruptScope keeps it within the statement's run).
  const int rc = sqlite3_open_v2(path.c_str(), &h,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = h ? sqlite3_errmsg(h) : sqlite3_errstr(rc);
    if (h) {
      if (int sys = sqlite3_system_errno(h); sys != 0) msg += ": " + errnoReason(sys);
    }
    sqlite3_close_v2(h);
    return fail(Error::typed(SqliteError{rc & 0xff, rc}, std::move(msg)));
  }
  auto c = std::make_unique<Conn>(h, cacheCounts);
  c->lockWaits = lockWaits;
  c->writeTurn = writeTurn;
  c->lockRelease = lockRelease;
  sqlite3_busy_handler(h, waitForLock, c.get());
  if (statements) sqlite3_trace_v2(h, SQLITE_TRACE_STMT, countStatement, statements);
  if (authorizer && *authorizer) sqlite3_set_authorizer(h, authorize, const_cast<Authorizer*>(authorizer));
  return c;
}

// Interrupts the connection's running statement when ctx ends, and lets
// its lock waits see ctx. Destroying the registration waits for a callback
// in flight, so the connection is never touched after the statement has
// been handed back.
class InterruptScope {
 public:
  InterruptScope(Conn& c, const Context& ctx)
      : conn_(c), reg_(ctx.onDone([h = c.handle] { sqlite3_interrupt(h); })) {
    conn_.running = &ctx;
  }
  ~InterruptScope() { conn_.running = nullptr; }
  InterruptScope(const InterruptScope&) = delete;
  InterruptScope& operator=(const InterruptScope&) = delete;

 private:
  Conn& conn_;
  Context::Registration reg_;
};

// A statement in use: one the cache keeps is reset and its bindings cleared
// when the use ends (whichever way it ends, so no bound pointer outlives the
// call and no read lock is held); one outside the cache is finalized.
class StmtUse {
 public:
  StmtUse() = default;
  StmtUse(sqlite3_stmt* st, bool cached, LockRelease* release)
      : st_(st), cached_(cached), release_(release) {}
  StmtUse(StmtUse&& o) noexcept : st_(std::exchange(o.st_, nullptr)), cached_(o.cached_), release_(o.release_) {}
  StmtUse& operator=(StmtUse&&) = delete;
  ~StmtUse() {
    if (!st_) return;
    if (cached_) {
      sqlite3_reset(st_);
      sqlite3_clear_bindings(st_);
    } else {
      sqlite3_finalize(st_);
    }
    if (release_) release_->released();
  }
  sqlite3_stmt* get() const { return st_; }

 private:
  sqlite3_stmt* st_ = nullptr;
  bool cached_ = false;
  LockRelease* release_ = nullptr;
};

bool onlySpaceLeft(const char* p, const char* end) {
  return std::all_of(p, end, [](char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f'; });
}

// The first statement of the text at [p, end), and in tail where the rest
// begins. A whole text that is one statement comes from the connection's
// cache, or is prepared and kept there; the statements of a text holding
// several (or a comment after the statement) are prepared for this use only.
Result<StmtUse> statementAt(Conn& c, const Context& ctx, const char* p, const char* end, bool wholeText,
                            const char** tail) {
  if (wholeText) {
    if (sqlite3_stmt* st = c.cache.find(std::string_view(p, static_cast<std::size_t>(end - p)))) {
      *tail = end;
      return StmtUse(st, true, c.lockRelease);
    }
  }
  sqlite3_stmt* raw = nullptr;
  const int rc = sqlite3_prepare_v3(c.handle, p, static_cast<int>(end - p), SQLITE_PREPARE_PERSISTENT, &raw, tail);
  if (rc != SQLITE_OK) return fail(statementError(c.handle, rc, ctx));
  if (!raw) return StmtUse();
  if (c.cacheCounts) c.cacheCounts->prepares.fetch_add(1, std::memory_order_relaxed);
  if (wholeText && onlySpaceLeft(*tail, end)) {
    c.cache.put(std::string_view(p, static_cast<std::size_t>(end - p)), raw);
    return StmtUse(raw, true, c.lockRelease);
  }
  return StmtUse(raw, false, c.lockRelease);
}

Result<void> bindValue(sqlite3* h, sqlite3_stmt* st, int i, const Value& v) {
  int rc = SQLITE_OK;
  switch (v.kind()) {
    case Kind::Null: rc = sqlite3_bind_null(st, i); break;
    case Kind::Integer: rc = sqlite3_bind_int64(st, i, v.int64()); break;
    case Kind::Real: rc = sqlite3_bind_double(st, i, v.real()); break;
    case Kind::Text:
      rc = sqlite3_bind_text64(st, i, v.bytes().data(), v.bytes().size(), SQLITE_STATIC, SQLITE_UTF8);
      break;
    case Kind::Blob:
      // A null data pointer would bind NULL, so an empty blob needs zeroblob.
      rc = v.bytes().empty() ? sqlite3_bind_zeroblob(st, i, 0)
                             : sqlite3_bind_blob64(st, i, v.bytes().data(), v.bytes().size(), SQLITE_STATIC);
      break;
  }
  if (rc != SQLITE_OK) return fail(sqliteError(h, rc));
  return {};
}

// Binds the statement's parameters from params, starting at next.
Result<void> bindParams(sqlite3* h, sqlite3_stmt* st, const Params& params, std::size_t& next) {
  const int n = sqlite3_bind_parameter_count(st);
  // The statements so far and this one need next + n in all.
  if (const std::size_t need = next + static_cast<std::size_t>(n); need > params.size()) {
    return fail(fmt::format("sql: expected {} arguments, got {}", need, params.size()));
  }
  for (int i = 1; i <= n; ++i) {
    if (auto r = bindValue(h, st, i, params[next++]); !r) return r;
  }
  return {};
}

// Column i of the row st stands on, viewing SQLite's buffer.
Cell columnCell(sqlite3_stmt* st, int i) {
  switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER: return Cell::integer(static_cast<int64_t>(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT: return Cell::real(sqlite3_column_double(st, i));
    case SQLITE_TEXT: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
      return Cell::text(std::string_view(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(st, i))));
    }
    case SQLITE_BLOB: {
      const auto* p = static_cast<const char*>(sqlite3_column_blob(st, i));
      const auto n = static_cast<std::size_t>(sqlite3_column_bytes(st, i));
      return Cell::blob(n ? std::string_view(p, n) : std::string_view());
    }
    default: return Cell();
  }
}

// A statement that writes outside a transaction takes the pool's turn for
// its run; one inside a transaction runs in the turn its BEGIN took.
TurnScope writeTurnFor(Conn& c, sqlite3_stmt* st, const Context& ctx) {
  if (sqlite3_stmt_readonly(st) || !sqlite3_get_autocommit(c.handle)) return {};
  return TurnScope(c.writeTurn, ctx);
}

Result<int64_t> runExec(Conn& c, const Context& ctx, std::string_view sql, const Params& params) {
  if (auto e = ctx.err()) return fail(*e);
  InterruptScope scope(c, ctx);
  const char* p = sql.data();
  const char* const end = p + sql.size();
  std::size_t next = 0;
  int64_t changes = 0;
  while (p < end) {
    const char* tail = nullptr;
    auto st = statementAt(c, ctx, p, end, p == sql.data(), &tail);
    if (!st) return fail(st.error());
    p = tail;
    sqlite3_stmt* raw = st->get();
    if (!raw) continue;  // only white space or a comment was left
    const TurnScope turn = writeTurnFor(c, raw, ctx);
    if (auto e = ctx.err()) return fail(*e);
    if (auto r = bindParams(c.handle, raw, params, next); !r) return fail(r.error());
    int rc;
    noteLockTry(c);
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) return fail(statementError(c.handle, rc, ctx));
    changes = sqlite3_changes64(c.handle);
  }
  if (next != params.size()) {
    return fail(fmt::format("sql: expected {} arguments, got {}", next, params.size()));
  }
  return changes;
}

// Runs the one statement of sql: onColumns(st) once the first step has
// been taken (a cached statement that met a changed schema has just been
// prepared again there, maybe with other columns), then onRow(st) on each
// row; a failing onRow stops the statement with its error.
template <class OnColumns, class OnRow>
Result<void> runRows(Conn& c, const Context& ctx, std::string_view sql, const Params& params, OnColumns&& onColumns,
                     OnRow&& onRow) {
  if (auto e = ctx.err()) return fail(*e);
  InterruptScope scope(c, ctx);
  const char* tail = nullptr;
  auto st = statementAt(c, ctx, sql.data(), sql.data() + sql.size(), true, &tail);
  if (!st) return fail(st.error());
  sqlite3_stmt* raw = st->get();
  if (!raw) return fail("sql: empty query");
  std::size_t next = 0;
  if (auto r = bindParams(c.handle, raw, params, next); !r) return fail(r.error());
  if (next != params.size()) {
    return fail(fmt::format("sql: expected {} arguments, got {}", next, params.size()));
  }
  TurnScope turn = writeTurnFor(c, raw, ctx);
  if (auto e = ctx.err()) return fail(*e);
  noteLockTry(c);
  int rc = sqlite3_step(raw);
  if ((rc & 0xff) == SQLITE_BUSY && !turn.held() && sqlite3_stmt_readonly(raw) && sqlite3_get_autocommit(c.handle) &&
      !ctx.isDone()) {
    // A read outside a transaction that the pool's writers kept from its
    // lock for the whole wait: in the pool's turn to write no writer of
    // this process commits, so it waits once more only for another process.
    turn = TurnScope(c.writeTurn, ctx);
    if (turn.held()) {
      sqlite3_reset(raw);
      noteLockTry(c);
      rc = sqlite3_step(raw);
    }
  }
  onColumns(raw);
  for (; rc == SQLITE_ROW; rc = sqlite3_step(raw)) {
    if (auto r = onRow(raw); !r) return r;
  }
  if (rc != SQLITE_DONE) return fail(statementError(c.handle, rc, ctx));
  return {};
}

Result<std::vector<Row>> runQuery(Conn& c, const Context& ctx, std::string_view sql, const Params& params) {
  std::shared_ptr<std::vector<std::string>> names;
  int n = 0;
  std::vector<Row> rows;
  auto done = runRows(
      c, ctx, sql, params,
      [&](sqlite3_stmt* st) {
        n = sqlite3_column_count(st);
        names = std::make_shared<std::vector<std::string>>();
        for (int i = 0; i < n; ++i) names->emplace_back(sqlite3_column_name(st, i));
      },
      [&](sqlite3_stmt* st) -> Result<void> {
        std::vector<Value> values;
        values.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) values.push_back(Value::of(columnCell(st, i)));
        rows.emplace_back(names, std::move(values));
        return {};
      });
  if (!done) return fail(done.error());
  return rows;
}

Result<void> runEach(Conn& c, const Context& ctx, std::string_view sql, const Params& params,
                     const RowVisitor& visit) {
  std::vector<Cell> cells;
  return runRows(
      c, ctx, sql, params, [&](sqlite3_stmt* st) { cells.resize(static_cast<std::size_t>(sqlite3_column_count(st))); },
      [&](sqlite3_stmt* st) -> Result<void> {
        for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = columnCell(st, static_cast<int>(i));
        return visit(std::span<const Cell>(cells));
      });
}

// The header's change counter, read while a statement holds the read lock.
Result<std::optional<uint32_t>> runChangeCounter(Conn& c, const Context& ctx) {
  if (auto e = ctx.err()) return fail(*e);
  InterruptScope scope(c, ctx);
  static constexpr std::string_view kLockingRead = "PRAGMA schema_version";
  const char* tail = nullptr;
  auto st = statementAt(c, ctx, kLockingRead.data(), kLockingRead.data() + kLockingRead.size(), true, &tail);
  if (!st) return fail(st.error());
  sqlite3_stmt* raw = st->get();
  // The read transaction stays open while the statement stands on its row.
  noteLockTry(c);
  if (const int rc = sqlite3_step(raw); rc != SQLITE_ROW) return fail(statementError(c.handle, rc, ctx));
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(c.handle, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
      !file->pMethods) {
    return std::optional<uint32_t>();
  }
  unsigned char header[28] = {};
  if (file->pMethods->xRead(file, header, sizeof header, 0) != SQLITE_OK) return std::optional<uint32_t>();
  // Bytes 18 and 19 are 1 for a rollback journal, 2 for WAL.
  if (header[18] != 1 || header[19] != 1) return std::optional<uint32_t>();
  return std::optional<uint32_t>((uint32_t{header[24]} << 24) | (uint32_t{header[25]} << 16) |
                                 (uint32_t{header[26]} << 8) | uint32_t{header[27]});
}

}  // namespace

struct Db::Pool {
  std::string path;
  Authorizer authorizer;  // set before the first connection opens, then only read
  CacheCounts cache;  // before idle: the connections' caches count into it as they close

  mutable std::mutex mu;  // guards everything below but the counters
  std::condition_variable returned;
  // Most recently returned last: checkout takes from the back, so the front
  // holds the connections idle longest, which the reaper looks at.
  std::vector<std::unique_ptr<Conn>> idle;
  int open = 0;
  int maxIdle = 10;
  int maxOpen = 100;  // <= 0: no limit
  SteadyClock::duration linger = Db::kIdleLinger;
  std::atomic<int64_t> lockWaits = 0;
  std::atomic<int64_t> statements = 0;
  WriteTurn writeTurn{&lockWaits};
  LockRelease lockRelease;

  // The reaper: closes the connections past maxIdle and gives back the page
  // caches of the rest once they have stood idle for linger. Started with
  // the first connection returned, stopped by the destructor.
  std::thread reaper;
  std::condition_variable reaperWake;
  bool reaperParked = false;  // waiting with nothing due: a return must wake it
  bool stopping = false;

  ~Pool() {
    {
      std::lock_guard lk(mu);
      stopping = true;
    }
    reaperWake.notify_all();
    if (reaper.joinable()) reaper.join();
  }

  Result<std::unique_ptr<Conn>> checkout(const Context& ctx) {
    Context::Registration wake;
    bool watching = false;
    std::unique_lock lk(mu);
    for (;;) {
      if (!idle.empty()) {
        auto c = std::move(idle.back());
        idle.pop_back();
        return c;
      }
      if (maxOpen <= 0 || open < maxOpen) {
        ++open;
        lk.unlock();
        auto c = openConn(path, &lockWaits, &statements, &cache, &writeTurn, &lockRelease, &authorizer);
        if (!c) {
          lk.lock();
          --open;
          returned.notify_one();
        }
        return c;
      }
      if (auto e = ctx.err()) return fail(*e);
      if (!watching) {
        // Registering may run the callback at once, so not under the lock.
        watching = true;
        lk.unlock();
        wake = ctx.onDone([this] {
          std::lock_guard g(mu);
          returned.notify_all();
        });
        lk.lock();
        continue;
      }
      returned.wait(lk);
    }
  }

  void giveBack(std::unique_ptr<Conn> c) {
    std::unique_ptr<Conn> closing;  // closed after the lock is released
    std::lock_guard lk(mu);
    // A connection left inside a transaction is not fit for reuse.
    const bool clean = sqlite3_get_autocommit(c->handle) != 0;
    const bool kept = static_cast<int>(idle.size()) < keepIdle() || linger > SteadyClock::duration::zero();
    if (clean && kept && (maxOpen <= 0 || open <= maxOpen)) {
      c->idleSince = SteadyClock::now();
      c->cacheReleased = false;
      idle.push_back(std::move(c));
      if (linger > SteadyClock::duration::zero()) {
        if (!reaper.joinable()) {
          reaper = std::thread([this] { reap(); });
        } else if (reaperParked) {
          reaperParked = false;
          reaperWake.notify_one();
        }
      }
    } else {
      closing = std::move(c);
      --open;
    }
    returned.notify_one();
  }

  int keepIdle() const { return std::max(0, maxOpen > 0 ? std::min(maxIdle, maxOpen) : maxIdle); }

  // Closes the connections past keepIdle() that have stood idle for linger
  // (all of them when force), the longest idle first.
  std::vector<std::unique_ptr<Conn>> takeSurplus(SteadyClock::time_point now, bool force) {
    std::vector<std::unique_ptr<Conn>> closing;
    const auto surplus = static_cast<int>(idle.size()) - keepIdle();
    auto end = idle.begin();
    for (int i = 0; i < surplus && (force || end->get()->idleSince + linger <= now); ++i) ++end;
    std::move(idle.begin(), end, std::back_inserter(closing));
    idle.erase(idle.begin(), end);
    open -= static_cast<int>(closing.size());
    return closing;
  }

  void trimIdle() {
    std::vector<std::unique_ptr<Conn>> closing;
    {
      std::lock_guard lk(mu);
      closing = takeSurplus(SteadyClock::now(), true);
    }
  }

  void reap() {
    std::unique_lock lk(mu);
    while (!stopping) {
      const auto now = SteadyClock::now();
      auto closing = takeSurplus(now, false);
      // The connection's statements stay prepared; only its unused pages go,
      // which a burst of large reads would otherwise hold for good.
      auto next = SteadyClock::time_point::max();
      for (auto& c : idle) {
        if (c->cacheReleased) continue;
        if (c->idleSince + linger <= now) {
          sqlite3_db_release_memory(c->handle);
          c->cacheReleased = true;
        } else {
          next = std::min(next, c->idleSince + linger);
        }
      }
      if (!closing.empty()) {
        lk.unlock();
        closing.clear();
        lk.lock();
        continue;
      }
      // Waiting for a deadline, a return need not wake it: what it
      // returns falls due later.
      if (next == SteadyClock::time_point::max()) {
        reaperParked = true;
        reaperWake.wait(lk, [this] { return stopping || !reaperParked; });
      } else {
        reaperWake.wait_until(lk, next);
      }
    }
  }
};

namespace {

// A checked-out connection, handed back on destruction.
class Lease {
 public:
  Lease(std::shared_ptr<Db::Pool> pool, std::unique_ptr<Conn> c) : pool_(std::move(pool)), conn_(std::move(c)) {}
  Lease(Lease&&) noexcept = default;
  Lease& operator=(Lease&&) noexcept = default;
  ~Lease() {
    if (conn_) pool_->giveBack(std::move(conn_));
  }
  Conn& operator*() const { return *conn_; }
  explicit operator bool() const { return conn_ != nullptr; }

 private:
  std::shared_ptr<Db::Pool> pool_;
  std::unique_ptr<Conn> conn_;
};

Result<Lease> lease(const std::shared_ptr<Db::Pool>& pool, const Context& ctx) {
  auto c = pool->checkout(ctx);
  if (!c) return fail(c.error());
  return Lease(pool, std::move(*c));
}

}  // namespace

Db::Db(std::shared_ptr<Pool> pool) : pool_(std::move(pool)) {}

Db::~Db() = default;

Result<std::shared_ptr<Db>> Db::open(const std::string& path) { return open(path, OpenOptions{}); }

Result<std::shared_ptr<Db>> Db::open(const std::string& path, OpenOptions options) {
  auto pool = std::make_shared<Pool>();
  pool->path = path;
  pool->authorizer = std::move(options.authorizer);
  // Opening one connection now makes a bad path fail here, not at first use.
  auto c = openConn(path, &pool->lockWaits, &pool->statements, &pool->cache, &pool->writeTurn, &pool->lockRelease,
                    &pool->authorizer);
  if (!c) return fail(c.error());
  pool->idle.push_back(std::move(*c));
  pool->open = 1;
  return std::shared_ptr<Db>(new Db(std::move(pool)));
}

void Db::setMaxIdleConns(int n) {
  {
    std::lock_guard lk(pool_->mu);
    pool_->maxIdle = n;
  }
  pool_->trimIdle();
}

void Db::setIdleLinger(std::chrono::steady_clock::duration linger) {
  {
    std::lock_guard lk(pool_->mu);
    pool_->linger = std::max(linger, std::chrono::steady_clock::duration::zero());
    pool_->reaperParked = false;
  }
  pool_->reaperWake.notify_all();
  pool_->trimIdle();
}

void Db::setMaxOpenConns(int n) {
  {
    std::lock_guard lk(pool_->mu);
    pool_->maxOpen = n;
    pool_->returned.notify_all();
  }
  pool_->trimIdle();
}

Db::PoolStats Db::stats() const {
  std::lock_guard lk(pool_->mu);
  int64_t cacheBytes = 0;
  for (const auto& c : pool_->idle) {
    int used = 0, highwater = 0;
    if (sqlite3_db_status(c->handle, SQLITE_DBSTATUS_CACHE_USED, &used, &highwater, 0) == SQLITE_OK) cacheBytes += used;
  }
  return PoolStats{pool_->open,
                   static_cast<int>(pool_->idle.size()),
                   pool_->lockWaits.load(std::memory_order_relaxed),
                   pool_->statements.load(std::memory_order_relaxed),
                   pool_->cache.prepares.load(std::memory_order_relaxed),
                   pool_->cache.hits.load(std::memory_order_relaxed),
                   pool_->cache.size.load(std::memory_order_relaxed),
                   cacheBytes};
}

const std::string& Db::path() const { return pool_->path; }

bool memoryStatisticsOff() { return turnMemoryStatisticsOff(); }

Result<Row> Executor::queryRow(const Context& ctx, std::string_view sql, const Params& params) {
  auto rows = query(ctx, sql, params);
  if (!rows) return fail(rows.error());
  if (rows->empty()) return fail(ErrRecordNotFound());
  return std::move(rows->front());
}

Result<int64_t> Db::exec(const Context& ctx, std::string_view sql, const Params& params) {
  auto c = lease(pool_, ctx);
  if (!c) return fail(c.error());
  return runExec(**c, ctx, sql, params);
}

Result<std::vector<Row>> Db::query(const Context& ctx, std::string_view sql, const Params& params) {
  auto c = lease(pool_, ctx);
  if (!c) return fail(c.error());
  return runQuery(**c, ctx, sql, params);
}

Result<void> Db::each(const Context& ctx, std::string_view sql, const Params& params, const RowVisitor& visit) {
  auto c = lease(pool_, ctx);
  if (!c) return fail(c.error());
  return runEach(**c, ctx, sql, params, visit);
}

Result<std::optional<uint32_t>> Db::changeCounter(const Context& ctx) {
  auto c = lease(pool_, ctx);
  if (!c) return fail(c.error());
  return runChangeCounter(**c, ctx);
}

struct Tx::Impl {
  Lease conn;
  bool done = false;
  TurnScope turn;  // given back after COMMIT or ROLLBACK
};

Result<Tx> Db::begin(const Context& ctx) {
  auto c = lease(pool_, ctx);
  if (!c) return fail(c.error());
  TurnScope turn((**c).writeTurn, ctx);
  if (auto e = ctx.err()) return fail(*e);
  if (auto r = runExec(**c, ctx, "BEGIN IMMEDIATE", {}); !r) return fail(r.error());
  return Tx(std::make_unique<Tx::Impl>(Tx::Impl{std::move(*c), false, std::move(turn)}));
}

namespace {
const Error& ErrTxDone() {
  static const Error err("sql: transaction has already been committed or rolled back");
  return err;
}
}  // namespace

Tx::Tx(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Tx::Tx(Tx&&) noexcept = default;
Tx& Tx::operator=(Tx&& other) noexcept {
  if (this != &other) {
    (void)rollback();
    impl_ = std::move(other.impl_);
  }
  return *this;
}
Tx::~Tx() { (void)rollback(); }

Result<void> Tx::commit() {
  if (!impl_ || impl_->done) return fail(ErrTxDone());
  impl_->done = true;
  auto r = runExec(*impl_->conn, Context::Background(), "COMMIT", {});
  if (!r) {
    // A failed COMMIT can leave the transaction open; end it here.
    (void)runExec(*impl_->conn, Context::Background(), "ROLLBACK", {});
    impl_.reset();
    return fail(r.error());
  }
  impl_.reset();
  return {};
}

Result<void> Tx::rollback() {
  if (!impl_ || impl_->done) return fail(ErrTxDone());
  impl_->done = true;
  auto r = runExec(*impl_->conn, Context::Background(), "ROLLBACK", {});
  impl_.reset();
  if (!r) return fail(r.error());
  return {};
}

Result<int64_t> Tx::exec(const Context& ctx, std::string_view sql, const Params& params) {
  if (!impl_ || impl_->done) return fail(ErrTxDone());
  return runExec(*impl_->conn, ctx, sql, params);
}

Result<std::vector<Row>> Tx::query(const Context& ctx, std::string_view sql, const Params& params) {
  if (!impl_ || impl_->done) return fail(ErrTxDone());
  return runQuery(*impl_->conn, ctx, sql, params);
}

Result<void> Tx::each(const Context& ctx, std::string_view sql, const Params& params, const RowVisitor& visit) {
  if (!impl_ || impl_->done) return fail(ErrTxDone());
  return runEach(*impl_->conn, ctx, sql, params, visit);
}

const Error& ErrRecordNotFound() {
  static const Error err("record not found");
  return err;
}

bool isUniqueViolation(const Error& err) {
  const auto* sqlite = as<SqliteError>(err);
  return sqlite && sqlite->extendedCode == SQLITE_CONSTRAINT_UNIQUE;
}

}  // namespace orbilune::platform::orm
