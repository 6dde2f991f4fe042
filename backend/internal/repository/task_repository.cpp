/*
 * Keeps tasks in SQLite and hands pending ones to agents. A task is created, claimed or assigned,
 * then moved to its end state by narrow UPDATE statements, while Update writes the whole record.
 * Time columns can therefore hold two text forms, and the range and stale queries handle both.
 * Claiming is the one operation that spans several statements, so it runs in a transaction.
 */
#include "internal/repository/task_repository.h"

#include "pkg/platform/orm/crud.h"
#include "pkg/platform/text.h"

namespace orbilune::repository {

// One shared instance that ClaimPending returns when the agent is full, which lets callers tell
// this case from a database error.
const platform::Error& ErrAgentAtMaxLoad() {
  static const platform::Error err("agent at max load");
  return err;
}

namespace {

namespace orm = platform::orm;
using model::DateTime;
using platform::Context;
using platform::Result;

// Drops the affected-row count, so an UPDATE whose id matches no row still reports success.
Result<void> done(const Result<int64_t>& r) {
  if (!r) return platform::fail(r.error());
  return {};
}

class SqliteTaskRepository final : public TaskRepository {
 public:
  // tasks_ is declared before db_, so it copies the handle before db_ moves it; swapping the
  // declarations would hand tasks_ an empty pointer.
  SqliteTaskRepository(std::shared_ptr<orm::Db> db, std::shared_ptr<const platform::WallClock> clock)
      : tasks_(db), db_(std::move(db)), clock_(std::move(clock)) {}

  Result<void> Create(const Context& ctx, Task& task) override {
    // A caller's own ID is kept, but CreatedAt is overwritten every time. Both land in the
    // caller's task, which therefore matches the stored row.
    if (task.ID.empty()) task.ID = platform::newUUIDv4();
    task.CreatedAt = DateTime::nowUTC(*clock_);
    return tasks_.create(ctx, task);
  }

  Result<void> Enqueue(const Context& ctx, Task& task) override {
    task.Status = "pending";
    return Create(ctx, task);
  }

  Result<std::optional<Task>> GetByID(const Context& ctx, const std::string& id) override {
    return tasks_.getByID(ctx, id);
  }

  Result<std::vector<Task>> ListByProject(const Context& ctx, const std::string& projectID) override {
    return tasks_.list(ctx, "WHERE project_id = ? ORDER BY priority DESC, created_at ASC", {projectID});
  }

  Result<std::vector<Task>> ListPending(const Context& ctx, int limit) override {
    return tasks_.list(ctx, "WHERE status = 'pending' ORDER BY priority DESC, created_at ASC LIMIT ?", {limit});
  }

  Result<std::vector<Task>> ListByAssignee(const Context& ctx,
                                           const std::string& assigneeID) override {
    return tasks_.list(ctx, "WHERE assignee_id = ? ORDER BY priority DESC, created_at ASC", {assigneeID});
  }

  // created_at is whole seconds: within one second the later insert is newer.
  Result<std::vector<Task>> ListAll(const Context& ctx, int limit) override {
    return tasks_.list(ctx, "ORDER BY created_at DESC, rowid DESC LIMIT ?", {limit});
  }

  // created_at is Unix seconds kept as text; a row written by other means
  // may hold the driver's UTC text, compared in its own terms.
  Result<std::vector<Task>> ListCreatedBetween(const Context& ctx, const DateTime& from,
                                               const DateTime& to) override {
    // The GLOB test picks the form: '1700000000' holds only digits and compares as a number, while
    // '2024-01-02 03:04:05' has a space and colons and compares as text. The range is half-open,
    // so a task created exactly at to falls into the next range. The bound values must keep this
    // order: the numeric pair, then the text pair.
    return tasks_.list(ctx,
                       "WHERE CASE WHEN created_at NOT GLOB '*[^0-9-]*' "
                       "THEN CAST(created_at AS INTEGER) >= ? AND CAST(created_at AS INTEGER) < ? "
                       "ELSE created_at >= ? AND created_at < ? END "
                       "ORDER BY rowid ASC",
                       {from.unix(), to.unix(), from.utc().driverText(), to.utc().driverText()});
  }

  Result<void> Update(const Context& ctx, Task& task) override {
    return tasks_.upsert(ctx, task);
  }

  Result<void> UpdateStatus(const Context& ctx, const std::string& id,
                            const std::string& status) override {
    // Only the entry into running or an end state stamps a time. Any other status leaves both time
    // columns alone, so a task put back to pending keeps its old started_at until it runs again.
    if (status == "running") {
      return done(db_->exec(ctx, "UPDATE tasks SET status = ?, started_at = ? WHERE id = ?",
                            {status, DateTime::nowUTC(*clock_).driverText(), id}));
    }
    if (status == "completed" || status == "failed") {
      return done(db_->exec(ctx, "UPDATE tasks SET status = ?, completed_at = ? WHERE id = ?",
                            {status, DateTime::nowUTC(*clock_).driverText(), id}));
    }
    return done(db_->exec(ctx, "UPDATE tasks SET status = ? WHERE id = ?", {status, id}));
  }

  Result<void> AssignTo(const Context& ctx, const std::string& id,
                        const std::string& assigneeID) override {
    return done(db_->exec(ctx, "UPDATE tasks SET assignee_id = ? WHERE id = ?", {assigneeID, id}));
  }

  Result<void> Complete(const Context& ctx, const std::string& id,
                        const model::RawJson& result) override {
    // The row is matched by id alone, whatever its current status. Status, result and time change
    // in one statement, so no reader sees a completed task without its result.
    return done(db_->exec(
        ctx, "UPDATE tasks SET status = 'completed', result = ?, completed_at = ? WHERE id = ?",
        {orm::Codec<model::RawJson>::encode(result), DateTime::nowUTC(*clock_).Value(), id}));
  }

  Result<void> Fail(const Context& ctx, const std::string& id,
                    const std::string& errorText) override {
    return done(db_->exec(
        ctx, "UPDATE tasks SET status = 'failed', error = ?, completed_at = ? WHERE id = ?",
        {errorText, DateTime::nowUTC(*clock_).Value(), id}));
  }

  Result<void> Delete(const Context& ctx, const std::string& id) override {
    return tasks_.remove(ctx, id);
  }

  // BEGIN IMMEDIATE takes the write lock first, so a racing claim waits on
  // the busy time-out instead of failing on a lock upgrade.
  Result<Task> ClaimPending(const Context& ctx, const std::string& agentID, int maxLoad) override {
    // The load count, the pick and the update share this transaction. Counting outside it would
    // let two claims for one agent both see the last free place.
    auto tx = db_->begin(ctx);
    if (!tx) return platform::fail(tx.error());
    auto running = orm::countRows(*tx, ctx,
                             "SELECT COUNT(*) FROM tasks WHERE assignee_id = ? AND status = 'running'",
                             {agentID});
    if (!running) return platform::fail(running.error());
    // With maxLoad 3, an agent running 2 tasks may claim a third, and the next claim is refused. A
    // maxLoad of 0 refuses every claim.
    if (*running >= maxLoad) return platform::fail(ErrAgentAtMaxLoad());

    // Tasks already given to someone by AssignTo are skipped, even while pending. When nothing is
    // claimable, the not-found error is returned, not an empty result as in GetByID.
    auto task = tasks_.mapper().findOne(
        *tx, ctx, "WHERE status = 'pending' AND assignee_id IS NULL ORDER BY priority DESC, created_at ASC");
    if (!task) return platform::fail(task.error());

    const DateTime now = DateTime::nowUTC(*clock_);
    // Matching on id is enough here: the write lock held since begin keeps others from changing
    // the row after it was picked.
    auto changed = tx->exec(
        ctx, "UPDATE tasks SET assignee_id = ?, status = 'running', started_at = ? WHERE id = ?",
        {agentID, now.driverText(), task->ID});
    if (!changed) return platform::fail(changed.error());
    if (auto c = tx->commit(); !c) return platform::fail(c.error());

    // The record was read before the UPDATE, so the claimed fields are copied in by hand, using
    // the same now that was stored.
    task->AssigneeID = agentID;
    task->Status = "running";
    task->StartedAt = now;
    return std::move(*task);
  }

  // started_at holds Unix seconds when a whole-record Update wrote it and
  // the driver's UTC text when a status change did; each form is compared
  // with the cut-off in its own terms.
  Result<std::vector<Task>> GetStale(const Context& ctx, std::chrono::nanoseconds timeout) override {
    const auto cut = clock_->now() -
                     std::chrono::duration_cast<std::chrono::system_clock::duration>(timeout);
    const DateTime cutUTC(cut, std::chrono::seconds(0));
    // The fraction of a second is kept for the numeric comparison. With a cut-off of
    // 1700000000.25, a task started at 1700000000 is stale; with whole seconds the two would be
    // equal and the task would be missed.
    const double cutSeconds =
        static_cast<double>(cutUTC.unix()) + static_cast<double>(cutUTC.nanosecond()) / 1e9;
    return tasks_.list(ctx,
                       "WHERE status = 'running' AND CASE "
                       "WHEN started_at NOT GLOB '*[^0-9-]*' "
                       "THEN CAST(started_at AS INTEGER) < ? "
                       "ELSE started_at < ? END",
                       {cutSeconds, cutUTC.driverText()});
  }

  Result<void> UpdateOutputAddress(const Context& ctx, const std::string& id,
                                   const std::string& address) override {
    return done(db_->exec(ctx, "UPDATE tasks SET output_address = ? WHERE id = ?", {address, id}));
  }

 private:
  orm::Crud<Task> tasks_;
  std::shared_ptr<orm::Db> db_;
  std::shared_ptr<const platform::WallClock> clock_;
};

}  // namespace

std::shared_ptr<TaskRepository> NewTaskRepository(std::shared_ptr<orm::Db> db,
                                                  std::shared_ptr<const platform::WallClock> clock) {
  return std::make_shared<SqliteTaskRepository>(std::move(db), std::move(clock));
}

}  // namespace orbilune::repository
