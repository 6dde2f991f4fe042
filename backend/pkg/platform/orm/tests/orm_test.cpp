/*
 * Tests the database handle, its connection pool, the schema migration, the row mapper and the
 * value codecs against real SQLite files. The fixture opens one pool per test on a file in a fresh
 * directory; several tests open a second, raw sqlite3 handle on that file to hold locks the pool
 * does not control. Timing tests do not guess when a thread is blocked: they watch the pool's
 * counters (lockWaits, open, idle, prepares) and go on once the expected state is reached. The
 * mapper tests build on the same fixture and migrate their table first.
 */
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <latch>
#include <map>
#include <mutex>
#include <vector>
#include <thread>

#include <gtest/gtest.h>

#include "pkg/platform/orm/db.h"
#include "pkg/platform/orm/mapper.h"
#include "pkg/platform/orm/schema.h"
#include "tests/harness/bounded_wait.h"

namespace orbilune::platform::orm {
namespace {

namespace fs = std::filesystem;

// Opens an empty database; unlike the mapper fixture derived from it, it creates no tables. The
// path stays in dir_ because tests open further handles on test.db.
class OrmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "orm-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    auto db = Db::open((dir_ / "test.db").string());
    ASSERT_TRUE(db) << db.error().message();
    db_ = *db;
  }
  void TearDown() override {
    db_.reset();
    fs::remove_all(dir_);
  }

  // Reads the first column of the first row as an integer. A failed query is reported here and
  // gives -1, which no row count equals, so the caller's comparison fails as well.
  int64_t count(const std::string& sql, const Params& params = {}) {
    auto row = db_->queryRow(ctx_, sql, params);
    EXPECT_TRUE(row) << row.error().message();
    return row ? (*row)[0].int64() : -1;
  }

  fs::path dir_;
  std::shared_ptr<Db> db_;
  Context ctx_ = Context::Background();
};

// The parent directory is what is missing: opening creates a database file but not the directories
// above it.
TEST_F(OrmTest, OpenFailsWhenDirectoryIsMissing) {
  auto db = Db::open((dir_ / "missing" / "x.db").string());
  ASSERT_FALSE(db);
  EXPECT_NE(db.error().message().find("unable to open database file"), std::string::npos)
      << db.error().message();
}

// Every connection of a handle opened with an authorizer asks it about
// each action as statements are prepared, those of triggers included; a
// refusal fails the statement and changes nothing.
TEST_F(OrmTest, AnAuthorizerSeesEveryActionOfEveryConnection) {
  // Set up through the unguarded handle. The trigger makes an allowed insert into open_t cause a
  // second one into closed_t, which the guarded handle must refuse.
  ASSERT_TRUE(db_->exec(ctx_, "CREATE TABLE open_t (a TEXT); CREATE TABLE closed_t (a TEXT);"
                              "CREATE TRIGGER copy AFTER INSERT ON open_t BEGIN INSERT INTO closed_t VALUES (new.a); END;"));
  // Guards seen, which the callback appends to whenever a connection prepares a statement; the
  // checks at the end take the same lock.
  std::mutex mu;
  std::vector<std::string> seen;
  auto guarded = Db::open((dir_ / "test.db").string(), {.authorizer = [&](const Access& a) {
    std::lock_guard lk(mu);
    if (a.kind == Access::Kind::Read || a.kind == Access::Kind::Insert) seen.push_back(std::string(a.object) + "." + std::string(a.detail));
    // Returning false refuses the action. Any action whose object is closed_t is refused, not just
    // reads of it, and so is attaching another file.
    return a.kind != Access::Kind::Attach && a.object != "closed_t";
  }});
  ASSERT_TRUE(guarded) << guarded.error().message();
  const auto read = (*guarded)->query(ctx_, "SELECT a FROM open_t");
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_FALSE((*guarded)->query(ctx_, "SELECT a FROM closed_t"));
  const auto fired = (*guarded)->exec(ctx_, "INSERT INTO open_t VALUES ('x')");
  ASSERT_FALSE(fired) << "the trigger's insert is refused, and with it the statement";
  EXPECT_EQ(as<SqliteError>(fired.error())->code, SQLITE_AUTH) << fired.error().message();
  // Counted through the unguarded handle: the outer insert into open_t did not stay behind when
  // the trigger's part was refused.
  EXPECT_EQ(count("SELECT COUNT(*) FROM open_t"), 0);
  const auto attached = (*guarded)->exec(ctx_, "ATTACH DATABASE ? AS other", {(dir_ / "other.db").string()});
  ASSERT_FALSE(attached);
  EXPECT_EQ(attached.error().message(), "not authorized");
  // The refusal came before SQLite could create the file to attach.
  EXPECT_FALSE(fs::exists(dir_ / "other.db"));
  // Keeping no idle connection, each statement runs on a new one, which asks too.
  (*guarded)->setIdleLinger(std::chrono::steady_clock::duration::zero());
  (*guarded)->setMaxIdleConns(0);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE((*guarded)->query(ctx_, "SELECT a FROM closed_t")) << i;
  std::lock_guard lk(mu);
  EXPECT_NE(std::find(seen.begin(), seen.end(), "open_t.a"), seen.end());
  // An insert names a table but no column, so its entry ends at the dot. A read of the column
  // would be recorded as closed_t.a, so this entry comes from the trigger.
  EXPECT_NE(std::find(seen.begin(), seen.end(), "closed_t."), seen.end());
  // The shared handle opened without one answers everything.
  EXPECT_TRUE(db_->query(ctx_, "SELECT a FROM closed_t"));
}

// Waits (bounded) until the pool has seen n statements wait for a lock.
bool lockWaitsReach(const Db& db, int64_t n) {
  // Four seconds is less than the five a statement without a deadline waits for a lock, so a test
  // gives up here before the statement it watches does.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  while (db.stats().lockWaits < n) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The open transaction holds the write lock while a second thread inserts through the same pool.
// The insert has to block, then succeed after the commit, without the caller retrying.
TEST_F(OrmTest, WriterWaitsForAnotherConnectionsTransaction) {
  ASSERT_TRUE(db_->exec(ctx_, "CREATE TABLE t (v integer)"));
  auto tx = db_->begin(ctx_);
  ASSERT_TRUE(tx) << tx.error().message();
  ASSERT_TRUE(tx->exec(ctx_, "INSERT INTO t VALUES (1)"));
  // Nothing has competed for the lock so far, so a count of 1 later can come just from the second
  // writer.
  ASSERT_EQ(db_->stats().lockWaits, 0);

  std::latch started(1);
  std::atomic<bool> finished = false;
  // Written by the writer thread and read after the join; finished, set last, is what may be
  // polled meanwhile.
  Result<int64_t> second = 0;
  std::thread writer([&] {
    started.count_down();
    second = db_->exec(ctx_, "INSERT INTO t VALUES (2)");
    finished = true;
  });
  orbilune::testing::stopOnHang(orbilune::testing::arrives(started, "the second writer's start"));
  // The second connection cannot write while the first holds the lock;
  // without a lock wait it would fail at once instead of waiting.
  ASSERT_TRUE(lockWaitsReach(*db_, 1));
  EXPECT_FALSE(finished);
  // One connection belongs to the transaction and one to the waiting writer.
  EXPECT_EQ(db_->stats().open, 2);
  ASSERT_TRUE(tx->commit());
  orbilune::testing::joinWhen(writer, [&] { return finished.load(); }, "the waiting writer's insert after the commit");
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_EQ(count("SELECT count(*) FROM t"), 2);
}

// The holder keeps the write lock through the four cases, so a waiting statement can end just
// through its own context: by deadline or by cancel, during a BEGIN or during a write.
TEST_F(OrmTest, LockWaitEndsWithTheStatementsContext) {
  using std::chrono::milliseconds;
  ASSERT_TRUE(db_->exec(ctx_, "CREATE TABLE t (v integer)"));
  auto holder = db_->begin(ctx_);
  ASSERT_TRUE(holder);
  ASSERT_TRUE(holder->exec(ctx_, "INSERT INTO t VALUES (1)"));

  const struct {
    const char* name;
    bool begin;   // BEGIN IMMEDIATE rather than a plain write
    bool cancel;  // cancelled from another thread rather than a deadline
  } cases[] = {
      {"exec past its deadline", false, false},
      {"begin past its deadline", true, false},
      {"exec cancelled", false, true},
      {"begin cancelled", true, true},
  };
  // Far below the five-second lock wait, so ending at about 200 ms shows that the context ended
  // the wait and not the lock timeout.
  constexpr auto kEnd = milliseconds(200);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The holder and the earlier cases share the pool's counter, so each case measures from its
    // own starting value.
    const auto waitsBefore = db_->stats().lockWaits;
    const auto start = std::chrono::steady_clock::now();
    auto [ctx, cancel] = c.cancel ? WithCancel(ctx_) : WithTimeout(ctx_, kEnd);
    std::thread canceller;
    if (c.cancel) {
      canceller = std::thread([&, cancel = cancel] {
        // The delay starts once the statement is known to be waiting, so took cannot fall below
        // kEnd. If the wait is not seen, cancel still runs and the main thread is not left
        // hanging.
        if (lockWaitsReach(*db_, waitsBefore + 1)) std::this_thread::sleep_for(kEnd);
        cancel();
      });
    }
    const Error err = c.begin ? db_->begin(ctx).error() : db_->exec(ctx, "INSERT INTO t VALUES (2)").error();
    const auto took = std::chrono::steady_clock::now() - start;
    // Joined before the checks and within the loop, as destroying a joinable thread would end the
    // program.
    if (canceller.joinable()) canceller.join();
    EXPECT_TRUE(is(err, c.cancel ? ErrCanceled() : ErrDeadlineExceeded())) << err.message();
    EXPECT_EQ(db_->stats().lockWaits, waitsBefore + 1);  // it did wait for the lock
    EXPECT_GE(took, kEnd);
    // The margin of 100 ms bounds how late a blocked statement may notice that its context has
    // ended.
    EXPECT_LT(took, kEnd + milliseconds(100));
  }
  ASSERT_TRUE(holder->commit());
  // Just the holder's own row is there, so no insert of 2 took effect after its caller had been
  // told it failed.
  EXPECT_EQ(count("SELECT count(*) FROM t"), 1);
}

TEST_F(OrmTest, LockWaitWithoutDeadlineGivesUpAfterFiveSeconds) {
  ASSERT_TRUE(db_->exec(ctx_, "CREATE TABLE t (v integer)"));
  // The transaction writes nothing, yet the insert below is blocked: begin takes the write lock at
  // once rather than at the first write.
  auto holder = db_->begin(ctx_);
  ASSERT_TRUE(holder);
  const auto start = std::chrono::steady_clock::now();
  auto r = db_->exec(ctx_, "INSERT INTO t VALUES (1)");
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "database is locked");
  // The SQLite code stays reachable through the error, so a caller can tell a busy database from
  // other failures without parsing the message.
  const auto* code = as<SqliteError>(r.error());
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->code, SQLITE_BUSY);
  EXPECT_GE(took, std::chrono::seconds(5));
  EXPECT_LT(took, std::chrono::milliseconds(5500));
}

// A read kept from its lock for the whole wait (here by another handle's
// exclusive lock, as a stream of the pool's own writers can) waits once more
// in the pool's turn to write, and reads once the lock goes.
TEST_F(OrmTest, AReadPastItsLockWaitWaitsOnceMoreInTheWriteTurn) {
  ASSERT_TRUE(db_->exec(ctx_, "CREATE TABLE t (v integer)"));
  ASSERT_TRUE(db_->exec(ctx_, "INSERT INTO t VALUES (1)"));
  // A raw handle stands outside the pool, so the pool's own queue of writers cannot keep the read
  // clear of its lock.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open_v2((dir_ / "test.db").c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  // An exclusive lock keeps readers out too; the write lock begin takes would let this read
  // through.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(other);
  const int64_t waitsBefore = db_->stats().lockWaits;
  std::thread releaser([&] {
    // Two waits have to be seen before the lock goes, which means the first ran its full five
    // seconds. The bound of ten leaves room for that.
    EXPECT_TRUE(orbilune::testing::waitFor([&] { return db_->stats().lockWaits >= waitsBefore + 2; },
                                           "the read's second lock wait", std::chrono::seconds(10)));
    EXPECT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(other);
  });
  // Blocks this thread until the releaser commits; the result must be the row and not a lock
  // error.
  EXPECT_EQ(count("SELECT count(*) FROM t"), 1);
  releaser.join();
  sqlite3_close(other);
  // Exactly two: the first wait that ran out and the one repeated in the write turn.
  EXPECT_EQ(db_->stats().lockWaits, waitsBefore + 2);
}

// With a limit of one connection and a transaction holding it, the query has nothing to run on, so
// it is the checkout that runs into the deadline, not a database lock.
TEST_F(OrmTest, CheckoutBeyondMaxOpenWaitsUntilContextEnds) {
  db_->setMaxOpenConns(1);
  auto tx = db_->begin(ctx_);
  ASSERT_TRUE(tx);
  auto [ctx, cancel] = WithTimeout(ctx_, std::chrono::milliseconds(100));
  auto r = db_->query(ctx, "SELECT 1");
  ASSERT_FALSE(r);
  EXPECT_TRUE(is(r.error(), ErrDeadlineExceeded())) << r.error().message();
  ASSERT_TRUE(tx->commit());
  // The commit returned the connection to the pool, and the query reuses it, which is why the
  // count of open ones stays 1.
  EXPECT_TRUE(db_->query(ctx_, "SELECT 1"));
  EXPECT_EQ(db_->stats().open, 1);
}

TEST_F(OrmTest, MaxIdleBoundsTheConnectionsKept) {
  // With no linger, a connection returned beyond the idle bound is closed at once, so the counts
  // below can be checked without waiting.
  db_->setIdleLinger(std::chrono::steady_clock::duration::zero());
  db_->setMaxIdleConns(1);
  auto a = db_->begin(ctx_);
  ASSERT_TRUE(a);
  EXPECT_TRUE(db_->query(ctx_, "SELECT 1"));  // needs a second connection
  EXPECT_EQ(db_->stats().open, 2);
  // The query's connection already fills the one idle place, so of the two open connections one
  // has to close when the transaction hands its own back.
  ASSERT_TRUE(a->commit());
  EXPECT_EQ(db_->stats().idle, 1);
  EXPECT_EQ(db_->stats().open, 1);
}

// Load past max idle reuses the connections it opened (their statements
// prepared once) while it lasts; once they stand idle for the linger, the
// surplus closes, the longest idle first, and the pool is back at the bound.
TEST_F(OrmTest, ConnectionsPastMaxIdleLingerThenClose) {
  // Long enough for the second burst to find the connections of the first still open, short enough
  // to wait for the surplus to close afterwards.
  db_->setIdleLinger(std::chrono::milliseconds(300));
  db_->setMaxIdleConns(1);
  constexpr std::string_view kRead = "SELECT count(*) FROM sqlite_master";
  // Four reads at once, each held on its connection by another handle's
  // exclusive lock until all four wait for it.
  const auto burst = [&] {
    sqlite3* other = nullptr;
    // A failed ASSERT in this lambda leaves the lambda alone, and both come before a reader thread
    // exists that would need joining.
    ASSERT_EQ(sqlite3_open_v2((dir_ / "test.db").c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(other);
    const int64_t waitsBefore = db_->stats().lockWaits;
    std::vector<std::thread> readers;
    std::atomic<int> read = 0;
    for (int i = 0; i < 4; ++i) readers.emplace_back([&] { read += db_->query(ctx_, kRead).has_value(); });
    // A blocked read occupies its connection, so four waits at one time mean the pool had to open
    // four.
    EXPECT_TRUE(orbilune::testing::waitFor([&] { return db_->stats().lockWaits >= waitsBefore + 4; },
                                           "four reads waiting", std::chrono::seconds(4)));
    // Not fatal on purpose: returning here would destroy four unjoined threads.
    EXPECT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    for (auto& t : readers) t.join();
    sqlite3_close(other);
    EXPECT_EQ(read, 4);
  };
  burst();
  EXPECT_EQ(db_->stats().open, 4);
  EXPECT_EQ(db_->stats().idle, 4);
  // Prepared statements stay with their connection. The second burst runs the same SQL on the same
  // four connections, so neither this count nor the number open may grow.
  const auto prepares = db_->stats().prepares;
  burst();
  EXPECT_EQ(db_->stats().open, 4) << "the second burst opened none";
  EXPECT_EQ(db_->stats().prepares, prepares) << "nor prepared a statement again";
  // Three of the four have to close, which leaves the one that max idle allows.
  EXPECT_TRUE(orbilune::testing::waitFor([&] { return db_->stats().open == 1; }, "the surplus to close",
                                         std::chrono::seconds(10)));
  EXPECT_EQ(db_->stats().idle, 1);
  EXPECT_TRUE(db_->query(ctx_, kRead)) << "the one kept still serves";
}

// A large read leaves pages in the connection's cache; idle for the linger,
// the connection gives them back, and it reads as before.
TEST_F(OrmTest, AnIdleConnectionGivesBackItsPageCache) {
  db_->setIdleLinger(std::chrono::milliseconds(200));
  // Writes 2000 rows of 500 zero-padded digits, about 1,000,000 bytes of text, so the cache has
  // something sizeable to hold.
  ASSERT_TRUE(db_->exec(ctx_, "CREATE TABLE big (v TEXT);"
                              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                              "INSERT INTO big SELECT printf('%0500d', i) FROM n"));
  // Taking max(v) makes SQLite read the text of the rows, which count(*) alone would not need, so
  // the table's pages pass through the cache.
  ASSERT_TRUE(db_->query(ctx_, "SELECT count(*), max(v) FROM big"));
  const auto before = db_->stats().idleCacheBytes;
  // Half the text size is a cautious floor. It also keeps the comparison below meaningful, since a
  // tenth of nothing could not be undercut.
  EXPECT_GT(before, 500 * 1000) << "the read left its pages cached";
  EXPECT_TRUE(orbilune::testing::waitFor([&] { return db_->stats().idleCacheBytes < before / 10; },
                                         "the idle cache to be given back", std::chrono::seconds(10)));
  EXPECT_EQ(count("SELECT count(*) FROM big"), 2000);
}

TEST_F(OrmTest, ContextEndInterruptsARunningStatement) {
  db_->setMaxOpenConns(1);  // the follow-up query reuses the interrupted connection
  auto [ctx, cancel] = WithTimeout(ctx_, std::chrono::milliseconds(50));
  // The recursion has no limit, so the count cannot finish by itself and the query returns just
  // because the deadline interrupts it.
  auto r = db_->query(ctx,
                      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                      "SELECT count(*) FROM n");
  ASSERT_FALSE(r);
  EXPECT_TRUE(is(r.error(), ErrDeadlineExceeded())) << r.error().message();
  // An interrupt must not stick to the connection: the next statement on it runs normally under a
  // context that has not ended.
  auto after = db_->queryRow(ctx_, "SELECT 7");
  ASSERT_TRUE(after) << after.error().message();
  EXPECT_EQ((*after)[0].int64(), 7);
}

TEST_F(OrmTest, EndedContextRunsNothing) {
  auto [ctx, cancel] = WithCancel(ctx_);
  // Cancelled before the call, so exec has to refuse without starting; the catalog query below
  // proves that the table was not made.
  cancel();
  auto r = db_->exec(ctx, "CREATE TABLE t (v integer)");
  ASSERT_FALSE(r);
  EXPECT_TRUE(is(r.error(), ErrCanceled()));
  EXPECT_EQ(count("SELECT count(*) FROM sqlite_master WHERE name = 't'"), 0);
}

// The counter tells a reader whether anything was committed since it last
// looked: every commit moves it, whoever makes it, and a transaction of
// another connection that has already written pages into the file (a spill)
// is never seen half-way: the reading waits for its end instead.
TEST_F(OrmTest, TheChangeCounterMovesWithEachCommitOfAnyConnectionOnly) {
  ASSERT_TRUE(db_->exec(ctx_, "CREATE TABLE t (v blob)"));
  // Wraps changeCounter for the comparisons below. A failure is reported here and gives an empty
  // optional, the same value a file without a counter has, hence the has_value check on the first
  // reading.
  auto counter = [&](const Context& ctx) -> std::optional<uint32_t> {
    auto c = db_->changeCounter(ctx);
    EXPECT_TRUE(c) << c.error().message();
    return c ? *c : std::nullopt;
  };
  const auto start = counter(ctx_);
  ASSERT_TRUE(start.has_value());
  EXPECT_EQ(count("SELECT count(*) FROM t"), 0);
  EXPECT_EQ(counter(ctx_), start) << "a read";

  ASSERT_TRUE(db_->exec(ctx_, "INSERT INTO t VALUES (x'01')"));
  const auto afterInsert = counter(ctx_);
  EXPECT_NE(afterInsert, start) << "a write of the pool";

  {
    auto tx = db_->begin(ctx_);
    ASSERT_TRUE(tx);
    ASSERT_TRUE(tx->exec(ctx_, "INSERT INTO t VALUES (x'02')"));
    // Asked outside the transaction, whose write is still uncommitted, so the file shows the count
    // of the last commit.
    EXPECT_EQ(counter(ctx_), afterInsert) << "an open transaction";
  }  // rolled back
  EXPECT_EQ(counter(ctx_), afterInsert) << "a rolled-back transaction";

  // Another connection, as another process would hold one, with a page
  // cache so small that its transaction spills into the file.
  sqlite3* other = nullptr;
  // Opened past the pool, so the counter has to come from the file: the pool's own bookkeeping
  // knows nothing of this writer.
  ASSERT_EQ(sqlite3_open((dir_ / "test.db").c_str(), &other), SQLITE_OK);
  // 200 blobs of 4000 bytes make 800,000 bytes against a cache of two pages, so SQLite must write
  // pages into the file before the transaction ends and locks readers out while it does.
  ASSERT_EQ(sqlite3_exec(other,
                         "PRAGMA cache_size = 2; BEGIN; "
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n LIMIT 200) "
                         "INSERT INTO t SELECT zeroblob(4000) FROM n",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  {
    // The reading would wait for the transaction to end, so a short deadline turns that wait into
    // a failure the test can observe.
    auto [ctx, cancel] = WithTimeout(ctx_, std::chrono::milliseconds(100));
    auto during = db_->changeCounter(ctx);
    EXPECT_FALSE(during) << "read a counter while another transaction had written into the file";
  }
  ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  // The rollback puts back the pages already written, so the counter reads as it did before the
  // spill.
  EXPECT_EQ(counter(ctx_), afterInsert) << "another connection's rolled-back transaction";
  ASSERT_EQ(sqlite3_exec(other, "INSERT INTO t VALUES (x'03')", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_NE(counter(ctx_), afterInsert) << "another connection's commit";
  sqlite3_close(other);
}

TEST_F(OrmTest, AFileInWalModeOrWithoutADatabaseHasNoChangeCounter) {
  // Opening alone writes no database into the file. That is a success with no value, so callers
  // can tell "no counter" from a failed reading.
  auto fresh = Db::open((dir_ / "fresh.db").string());
  ASSERT_TRUE(fresh);
  auto none = (*fresh)->changeCounter(ctx_);
  ASSERT_TRUE(none) << none.error().message();
  EXPECT_FALSE(none->has_value());

  ASSERT_TRUE(db_->exec(ctx_, "CREATE TABLE t (v integer)"));
  // In WAL mode commits go to a separate log and need not move the counter in the main file, so
  // reporting a number would hide changes.
  ASSERT_TRUE(db_->query(ctx_, "PRAGMA journal_mode = WAL"));
  auto wal = db_->changeCounter(ctx_);
  ASSERT_TRUE(wal) << wal.error().message();
  EXPECT_FALSE(wal->has_value());
}

TEST_F(OrmTest, TransactionRollsBackUnlessCommitted) {
  ASSERT_TRUE(db_->exec(ctx_, "CREATE TABLE t (v integer)"));
  {
    auto tx = db_->begin(ctx_);
    ASSERT_TRUE(tx);
    ASSERT_TRUE(tx->exec(ctx_, "INSERT INTO t VALUES (1)"));
  }
  EXPECT_EQ(count("SELECT count(*) FROM t"), 0);
  auto tx = db_->begin(ctx_);
  ASSERT_TRUE(tx);
  ASSERT_TRUE(tx->exec(ctx_, "INSERT INTO t VALUES (1)"));
  ASSERT_TRUE(tx->commit());
  // A committed transaction accepts no further statements; the count below shows that the 2 did
  // not slip in as a write of its own.
  EXPECT_FALSE(tx->exec(ctx_, "INSERT INTO t VALUES (2)"));
  EXPECT_EQ(count("SELECT count(*) FROM t"), 1);
}

TEST_F(OrmTest, BoundValuesKeepTheirKinds) {
  ASSERT_TRUE(db_->exec(ctx_, "CREATE TABLE t (k text, v text)"));
  const std::vector<std::pair<std::string, Value>> cases = {
      {"null", Value()},
      {"int", Value(int64_t{-9007199254740993})},
      {"real", Value(1.5)},
      {"text", Value("it's ; \xe4\xb8\xad")},
      {"no bytes", Value::blob(std::optional<std::string>())},
      {"empty blob", Value::blob(std::optional<std::string>(""))},
      {"blob", Value::blob(std::string("\0\x01", 2))},
  };
  for (const auto& [k, v] : cases) ASSERT_TRUE(db_->exec(ctx_, "INSERT INTO t VALUES (?, ?)", {k, v}));

  const std::map<std::string, std::string> sqlType = {
      {"null", "null"}, {"int", "text"},  {"real", "text"}, {"text", "text"},
      {"no bytes", "null"}, {"empty blob", "blob"}, {"blob", "blob"}};
  // The rows come back in the order they were inserted, so index 4 below is "no bytes", 5 "empty
  // blob" and 6 "blob".
  auto rows = db_->query(ctx_, "SELECT k, v, typeof(v) AS t FROM t");
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), cases.size());
  for (const Row& row : *rows) {
    const std::string k = row["k"].bytes();
    SCOPED_TRACE(k);
    // A text column keeps numbers as their decimal text, and blobs as blobs.
    EXPECT_EQ(row["t"].bytes(), sqlType.at(k));
  }
  EXPECT_EQ((*rows)[4]["v"].kind(), Kind::Null);
  EXPECT_EQ((*rows)[5]["v"].kind(), Kind::Blob);
  EXPECT_EQ((*rows)[5]["v"].bytes(), "");
  EXPECT_EQ((*rows)[6]["v"].bytes(), std::string("\0\x01", 2));
  // Asked for as V although the query names it v: the lookup by column name ignores case.
  EXPECT_EQ((*rows)[3]["V"].bytes(), "it's ; \xe4\xb8\xad");
  EXPECT_EQ((*rows)[1]["v"].bytes(), "-9007199254740993");
}

TEST_F(OrmTest, EachHandsOverEveryRowAndAFailingVisitStopsTheStatement) {
  // The column v has no declared type, so a value keeps the storage it was inserted with, and the
  // visit sees a real, a NULL, a blob and a text.
  ASSERT_TRUE(db_->exec(ctx_, "CREATE TABLE t (k integer, v)"));
  ASSERT_TRUE(db_->exec(ctx_, "INSERT INTO t VALUES (1, 'one'), (2, 2.5), (3, NULL), (4, x'0001'), (5, '')"));
  std::vector<std::pair<Kind, std::string>> seen;
  auto all = db_->each(ctx_, "SELECT k, v FROM t WHERE k >= ? ORDER BY k", {2}, [&](std::span<const Cell> row) {
    EXPECT_EQ(row.size(), 2u);
    const Value copy = Value::of(row[1]);  // a copy outlives the row; the cell does not
    std::string text;
    // NULL and the empty text both decode to an empty string here, which is why the kind is
    // recorded beside the text.
    EXPECT_TRUE(Codec<std::string>::decode(row[1], text));
    seen.emplace_back(copy.kind(), text);
    return Result<void>{};
  });
  ASSERT_TRUE(all) << all.error().message();
  EXPECT_EQ(seen, (std::vector<std::pair<Kind, std::string>>{
                      {Kind::Real, "2.5"}, {Kind::Null, ""}, {Kind::Blob, std::string("\0\x01", 2)}, {Kind::Text, ""}}));

  int visits = 0;
  auto tx = db_->begin(ctx_);
  ASSERT_TRUE(tx);
  auto stopped = tx->each(ctx_, "SELECT k FROM t ORDER BY k", {}, [&](std::span<const Cell> row) -> Result<void> {
    ++visits;
    // An error returned from the visit ends the iteration and becomes the result of each: rows 1
    // and 2 are visited, 3 to 5 are not.
    if (row[0].int64() == 2) return fail("enough");
    return {};
  });
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().message(), "enough");
  EXPECT_EQ(visits, 2);
  // The statement was reset: the transaction goes on and commits.
  ASSERT_TRUE(tx->exec(ctx_, "DELETE FROM t WHERE k = 1"));
  ASSERT_TRUE(tx->commit());
  // Five rows less the one deleted after the stopped read.
  EXPECT_EQ(count("SELECT count(*) FROM t"), 4);
}

// The count is checked in both directions, too few and too many. For exec the placeholders of the
// statements in the string are added up, so "SELECT ?; SELECT ?" needs two arguments.
TEST_F(OrmTest, WrongArgumentCountFailsNamingBothCounts) {
  const struct {
    bool exec;
    const char* sql;
    Params params;
    const char* want;
  } cases[] = {
      {false, "SELECT ?", {}, "sql: expected 1 arguments, got 0"},
      {false, "SELECT ?", {1, 2}, "sql: expected 1 arguments, got 2"},
      {false, "SELECT ?, ?", {1}, "sql: expected 2 arguments, got 1"},
      {false, "SELECT 1", {1}, "sql: expected 0 arguments, got 1"},
      {true, "SELECT ?", {}, "sql: expected 1 arguments, got 0"},
      {true, "SELECT ?; SELECT ?", {1}, "sql: expected 2 arguments, got 1"},
      {true, "SELECT ?; SELECT 2", {1, 2}, "sql: expected 1 arguments, got 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    // Query and exec return different result types, so the error is copied out to be checked in
    // one place.
    std::optional<Error> err;
    if (c.exec) {
      if (auto r = db_->exec(ctx_, c.sql, c.params); !r) err = r.error();
    } else {
      if (auto r = db_->query(ctx_, c.sql, c.params); !r) err = r.error();
    }
    ASSERT_TRUE(err);
    EXPECT_EQ(err->message(), c.want);
  }
}

TEST_F(OrmTest, SqliteErrorsCarryTheirCodes) {
  ASSERT_TRUE(db_->exec(ctx_, "CREATE TABLE t (v text PRIMARY KEY)"));
  ASSERT_TRUE(db_->exec(ctx_, "INSERT INTO t VALUES ('a')"));
  auto r = db_->exec(ctx_, "INSERT INTO t VALUES ('a')");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "UNIQUE constraint failed: t.v");
  const auto* code = as<SqliteError>(r.error());
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->code, SQLITE_CONSTRAINT);
  // SQLite words the message as a UNIQUE failure for a primary key too. The extended code tells
  // them apart, and isUniqueViolation goes by it, so it answers false here.
  EXPECT_EQ(code->extendedCode, SQLITE_CONSTRAINT_PRIMARYKEY);
  EXPECT_FALSE(isUniqueViolation(r.error()));

  ASSERT_TRUE(db_->exec(ctx_, "CREATE TABLE u (id integer PRIMARY KEY, name text UNIQUE)"));
  ASSERT_TRUE(db_->exec(ctx_, "INSERT INTO u (name) VALUES ('n')"));
  auto dup = db_->exec(ctx_, "INSERT INTO u (name) VALUES ('n')");
  ASSERT_FALSE(dup);
  // The error is wrapped under a new message with the original as its cause; the check still finds
  // the SQLite code beneath.
  EXPECT_TRUE(isUniqueViolation(Error("save: " + dup.error().message(), dup.error())));
}

// ---------------------------------------------------------------- schema

struct ColumnInfo {
  std::string type;
  bool notNull;
  std::string dflt;
  int pk;
};

std::map<std::string, ColumnInfo> columnsOf(Db& db, const std::string& table) {
  std::map<std::string, ColumnInfo> out;
  auto rows = db.query(Context::Background(), "PRAGMA table_info(" + quoteIdentifier(table) + ")");
  EXPECT_TRUE(rows);
  for (const Row& r : *rows) {
    std::string type = r["type"].bytes();  // SQLite may report it upper-cased
    // The cast to unsigned char is required because tolower is undefined for negative values,
    // which a plain char can have.
    for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    out[r["name"].bytes()] = {type, r["notnull"].int64() != 0, r["dflt_value"].bytes(),
                              static_cast<int>(r["pk"].int64())};
  }
  return out;
}

// index name → unique
std::map<std::string, bool> indexesOf(Db& db, const std::string& table) {
  std::map<std::string, bool> out;
  auto rows = db.query(Context::Background(), "PRAGMA index_list(" + quoteIdentifier(table) + ")");
  EXPECT_TRUE(rows);
  for (const Row& r : *rows) {
    // Origin c marks indexes made by CREATE INDEX; those SQLite adds for a primary key or a UNIQUE
    // constraint have other origins and are left out.
    if (r["origin"].bytes() == "c") out[r["name"].bytes()] = r["unique"].int64() != 0;
  }
  return out;
}

TEST_F(OrmTest, AutoMigrateCreatesTablesWithKeysDefaultsAndIndexes) {
  const TableSchema schema{"pairs",
                         {text("a").pk(), text("b").pk(), text("status").defaultText("it's off"),
                          integer("load").defaultInt(1), real("score").defaultReal(0.5),
                          numeric("enabled").defaultBool(true), text("name").notNull().unique(),
                          text("owner").indexed()}};
  ASSERT_TRUE(AutoMigrate(*db_, {schema}));
  auto cols = columnsOf(*db_, "pairs");
  ASSERT_EQ(cols.size(), 8u);
  // The order of declaration sets the position in the key: a is first, b second.
  EXPECT_EQ(cols["a"].pk, 1);
  EXPECT_EQ(cols["b"].pk, 2);
  // The default is kept as a SQL literal, so the apostrophe is doubled here, while a row filled
  // from it holds it's off.
  EXPECT_EQ(cols["status"].dflt, "'it''s off'");
  EXPECT_EQ(cols["load"].type, "integer");
  EXPECT_EQ(cols["load"].dflt, "1");
  EXPECT_EQ(cols["score"].type, "real");
  EXPECT_EQ(cols["enabled"].type, "numeric");
  EXPECT_EQ(cols["enabled"].dflt, "1");
  EXPECT_TRUE(cols["name"].notNull);
  const std::map<std::string, bool> want = {{"idx_pairs_name", true}, {"idx_pairs_owner", false}};
  EXPECT_EQ(indexesOf(*db_, "pairs"), want);

  // Names no column with a default, so the values read back below are filled in by SQLite from the
  // table declaration.
  ASSERT_TRUE(db_->exec(ctx_, "INSERT INTO pairs (a, b, name) VALUES ('x', 'y', 'n')"));
  auto row = db_->queryRow(ctx_, "SELECT status, load, enabled FROM pairs");
  ASSERT_TRUE(row);
  EXPECT_EQ((*row)["status"].bytes(), "it's off");
  EXPECT_EQ((*row)["load"].int64(), 1);
}

TEST_F(OrmTest, AutoMigrateAddsMissingColumnsAndIndexesToAnExistingTable) {
  ASSERT_TRUE(db_->exec(ctx_, "CREATE TABLE items (id text, PRIMARY KEY (id))"));
  // The row is there before the migration because SQLite refuses to add a NOT NULL column without
  // a default, and this row needs a value in each new column.
  ASSERT_TRUE(db_->exec(ctx_, "INSERT INTO items VALUES ('old')"));
  const TableSchema schema{"items",
                         {text("id").pk(), text("title").notNull(), integer("size").notNull(),
                          blob("data").notNull(), text("kind").defaultText("plain").indexed(),
                          text("code").unique()}};
  ASSERT_TRUE(AutoMigrate(*db_, {schema}));
  ASSERT_TRUE(AutoMigrate(*db_, {schema}));  // a second run changes nothing and does not fail

  auto cols = columnsOf(*db_, "items");
  EXPECT_EQ(cols.size(), 6u);
  EXPECT_TRUE(cols["size"].notNull);
  const std::map<std::string, bool> want = {{"idx_items_code", true}, {"idx_items_kind", false}};
  EXPECT_EQ(indexesOf(*db_, "items"), want);
  // The existing row got each type's zero value, or the declared default.
  auto row = db_->queryRow(ctx_, "SELECT title, size, typeof(data) AS d, kind FROM items");
  ASSERT_TRUE(row);
  EXPECT_EQ((*row)["title"].kind(), Kind::Text);
  EXPECT_EQ((*row)["title"].bytes(), "");
  EXPECT_EQ((*row)["size"].int64(), 0);
  // The zero value follows the column type: a blob column gets an empty blob, not an empty text,
  // which would look the same when read as bytes.
  EXPECT_EQ((*row)["d"].bytes(), "blob");
  EXPECT_EQ((*row)["kind"].bytes(), "plain");
}

TEST_F(OrmTest, ANamedIndexOverAnUndeclaredColumnFailsBeforeTheTableIsMade) {
  struct Case {
    const char* name;
    Index index;
    const char* message;
  };
  const Case cases[] = {
      {"unknown column", {"idx_lookup", {"id", "nope"}},
       "migrate table items: index idx_lookup names the undeclared column nope"},
      {"repeated column", {"idx_lookup", {"id", "id"}}, "migrate table items: index idx_lookup names id twice"},
      {"no columns", {"idx_lookup", {}}, "migrate table items: an index needs a name and a column"},
      {"no name", {"", {"id"}}, "migrate table items: an index needs a name and a column"},
  };
  for (const Case& c : cases) {
    const auto r = AutoMigrate(*db_, {TableSchema{"items", {text("id").pk()}, {c.index}}});
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error().message(), c.message) << c.name;
    // The index is checked before the table is created, so a failing migration leaves nothing
    // behind, and the next case starts without the table.
    EXPECT_EQ(count("SELECT count(*) FROM sqlite_master WHERE name = 'items'"), 0) << c.name;
  }
}

TEST_F(OrmTest, AutoMigrateNeverDropsColumns) {
  ASSERT_TRUE(db_->exec(ctx_, "CREATE TABLE items (id text, extra text, PRIMARY KEY (id))"));
  // The schema leaves out extra, which must survive, since the migration adds what is missing and
  // ignores what it does not know.
  ASSERT_TRUE(AutoMigrate(*db_, {TableSchema{"items", {text("id").pk()}}}));
  EXPECT_EQ(columnsOf(*db_, "items").count("extra"), 1u);
}

// --------------------------------------------------------------- mapper

struct Membership {
  std::string project;
  std::string agent;
  std::string role;
  int64_t weight = 0;
  bool active = false;
  std::optional<std::string> note;
  std::optional<std::string> config;  // stored as a blob
};

// Pairs a schema with one accessor per column. Six go through field, which picks the conversion
// from the member's type; config spells out its own, because a string would otherwise be bound as
// text and not as a blob.
Mapper<Membership> membershipMapper() {
  TableSchema schema{"memberships",
                   {text("project").pk(), text("agent").pk(), text("role").defaultText("member"),
                    integer("weight").defaultInt(3), numeric("active").defaultBool(true), text("note"),
                    text("config")}};
  return Mapper<Membership>(
      schema, {field("project", &Membership::project), field("agent", &Membership::agent),
               field("role", &Membership::role), field("weight", &Membership::weight),
               field("active", &Membership::active), field("note", &Membership::note),
               Field<Membership>{"config", [](const Membership& m) { return Value::blob(m.config); },
                                 [](Membership& m, const Value& v) {
                                   // NULL has to reset the member, as reading its bytes would give
                                   // an empty string and lose the difference from an empty blob.
                                   if (v.isNull()) m.config.reset();
                                   else m.config = v.bytes();
                                   return Result<void>{};
                                 }}});
}

class MapperTest : public OrmTest {
 protected:
  void SetUp() override {
    // The base opens db_, which the migration below needs.
    OrmTest::SetUp();
    ASSERT_TRUE(AutoMigrate(*db_, {mapper_.schema()}));
  }
  Mapper<Membership> mapper_ = membershipMapper();
};

TEST_F(MapperTest, InsertWritesZerosWhileInsertWithDefaultsFillsAndReportsThem) {
  // The role default is member, weight 3 and active true, yet the row holds an empty string, 0 and
  // false: insert sends the members as they are.
  ASSERT_TRUE(mapper_.insert(*db_, ctx_, Membership{"p", "a"}));
  auto plain = mapper_.findOne(*db_, ctx_, "WHERE project = ? AND agent = ?", {"p", "a"});
  ASSERT_TRUE(plain) << plain.error().message();
  EXPECT_EQ(plain->role, "");
  EXPECT_EQ(plain->weight, 0);
  EXPECT_FALSE(plain->active);
  EXPECT_FALSE(plain->note);

  Membership m{"p", "b"};
  // A member that is not zero counts as set, so 7 survives while the zero role and active give way
  // to their defaults.
  m.weight = 7;
  ASSERT_TRUE(mapper_.insertWithDefaults(*db_, ctx_, m));
  EXPECT_EQ(m.role, "member");
  EXPECT_EQ(m.weight, 7);
  EXPECT_TRUE(m.active);
  // Read back separately, because m could have been filled in without the row agreeing.
  auto stored = mapper_.findOne(*db_, ctx_, "WHERE agent = ?", {"b"});
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->role, "member");
  EXPECT_EQ(stored->weight, 7);
  EXPECT_TRUE(stored->active);
}

TEST_F(MapperTest, SaveUpsertsOnTheCompositeKey) {
  Membership m{"p", "a", "lead", 1, true, "first"};
  ASSERT_TRUE(mapper_.save(*db_, ctx_, m));
  m.role = "member";
  m.note.reset();
  ASSERT_TRUE(mapper_.save(*db_, ctx_, m));
  // This row and the next each share one half of the key with the first. Matching on a single key
  // column would overwrite it and leave fewer than three rows.
  ASSERT_TRUE(mapper_.save(*db_, ctx_, Membership{"p", "b", "other"}));
  ASSERT_TRUE(mapper_.save(*db_, ctx_, Membership{"q", "a", "other"}));

  auto all = mapper_.findMany(*db_, ctx_, "ORDER BY project, agent");
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 3u);
  EXPECT_EQ((*all)[0].role, "member");
  EXPECT_FALSE((*all)[0].note);  // overwritten with NULL, not kept
  EXPECT_FALSE(mapper_.insert(*db_, ctx_, m));  // a plain insert still clashes
}

TEST_F(MapperTest, RawBytesKeepNullApartFromEmpty) {
  Membership none{"p", "none"};
  Membership empty{"p", "empty"};
  empty.config = "";
  ASSERT_TRUE(mapper_.insert(*db_, ctx_, none));
  ASSERT_TRUE(mapper_.insert(*db_, ctx_, empty));
  EXPECT_EQ(count("SELECT count(*) FROM memberships WHERE config IS NULL"), 1);
  // Needs both tests: typeof shows the value was bound as a blob, and the length shows it is empty
  // rather than absent.
  EXPECT_EQ(count("SELECT count(*) FROM memberships WHERE typeof(config) = 'blob' AND length(config) = 0"), 1);
}

TEST_F(MapperTest, FindUpdateAndRemove) {
  auto missing = mapper_.findOne(*db_, ctx_, "WHERE project = ?", {"nope"});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(is(missing.error(), ErrRecordNotFound()));
  EXPECT_EQ(missing.error().message(), "record not found");
  // Finding nothing is an error for findOne but a success with an empty list for findMany.
  auto none = mapper_.findMany(*db_, ctx_, "WHERE project = ?", {"nope"});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());

  Membership m{"p", "a", "lead", 5};
  ASSERT_TRUE(mapper_.insert(*db_, ctx_, m));
  m.role = "changed";
  m.weight = 0;
  // The named column is written even though its new value is zero, and the changed role, which is
  // not named, stays out of the update.
  auto n = mapper_.updateColumns(*db_, ctx_, m, {"weight"});
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 1);
  auto got = mapper_.findOne(*db_, ctx_, "WHERE project = ?", {"p"});
  ASSERT_TRUE(got);
  EXPECT_EQ(got->role, "lead");  // not among the updated columns
  EXPECT_EQ(got->weight, 0);

  // The values are given in primary-key order, project and then agent.
  auto removed = mapper_.remove(*db_, ctx_, {"p", "a"});
  ASSERT_TRUE(removed);
  EXPECT_EQ(*removed, 1);
  // Removing an absent row succeeds and reports 0 rows, so callers who care must look at the
  // count.
  EXPECT_EQ(*mapper_.remove(*db_, ctx_, {"p", "a"}), 0);
}

TEST_F(MapperTest, RunsInsideATransaction) {
  {
    auto tx = db_->begin(ctx_);
    ASSERT_TRUE(tx);
    ASSERT_TRUE(mapper_.insert(*tx, ctx_, Membership{"p", "a"}));
    // Read through the transaction itself, which sees its own uncommitted row; after the block the
    // same lookup through the pool finds nothing.
    EXPECT_TRUE(mapper_.findOne(*tx, ctx_, "WHERE agent = ?", {"a"}));
  }
  EXPECT_FALSE(mapper_.findOne(*db_, ctx_, "WHERE agent = ?", {"a"}));
}

TEST(CodecTest, DecodesAcrossStorageKinds) {
  std::string s;
  ASSERT_TRUE(Codec<std::string>::decode(Value(int64_t{42}), s));
  EXPECT_EQ(s, "42");
  // NULL overwrites the 42 left in s with an empty string rather than leaving the target alone.
  ASSERT_TRUE(Codec<std::string>::decode(Value(), s));
  EXPECT_EQ(s, "");

  int64_t n = 9;
  ASSERT_TRUE(Codec<int64_t>::decode(Value("17"), n));
  EXPECT_EQ(n, 17);
  // Trailing characters make the whole text invalid; the digits before them are not taken as 17.
  EXPECT_FALSE(Codec<int64_t>::decode(Value("17x"), n));
  EXPECT_EQ(n, 17);  // unchanged on failure

  bool b = false;
  ASSERT_TRUE(Codec<bool>::decode(Value("true"), b));
  EXPECT_TRUE(b);
  EXPECT_FALSE(Codec<bool>::decode(Value("yes"), b));

  // Starts with a value, so that the empty result shows NULL clearing it.
  std::optional<int64_t> opt = 3;
  ASSERT_TRUE(Codec<std::optional<int64_t>>::decode(Value(), opt));
  EXPECT_FALSE(opt);
}

}  // namespace
}  // namespace orbilune::platform::orm
