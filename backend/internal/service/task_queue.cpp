/*
 * Hands out tasks, ends or retries them, and keeps a memory picture beside the database: pending
 * tasks in a binary heap with a position table, running ones in a map. Each change is written
 * through the repository first, and memory follows under mu_ only when that write succeeded. A
 * claimed task goes from the heap to the map; Complete drops it, while Fail either puts it back or
 * ends it. The scanner passes stale tasks to the same Fail. The callback runs after the lock is
 * released, so it may call the queue again.
 */
#include "internal/service/task_queue.h"

#include <cmath>
#include <utility>

#include "pkg/platform/float_text.h"
#include "pkg/platform/json/util.h"
#include "pkg/platform/json/value.h"
#include "pkg/platform/text.h"

namespace orbilune::service {

using platform::Context;
using platform::Result;

namespace {

constexpr std::chrono::seconds kDefaultScanInterval{30};
constexpr std::chrono::seconds kDefaultTimeout{300};

// NaN and infinities have no JSON form: refused with an error here, where
// our writer would quietly write null.
std::optional<platform::Error> unsupportedValue(const platform::Value& v) {
  if (const auto d = v.getDouble(); d && !std::isfinite(*d)) {
    return platform::Error("json: unsupported value: " + platform::formatFloatV(*d));
  }
  // Lists and maps are walked depth first, and the first bad number ends the walk, so one NaN deep
  // inside refuses the whole value.
  if (const auto* list = v.asList()) {
    for (const auto& item : *list) {
      if (auto e = unsupportedValue(item)) return e;
    }
  }
  if (const auto* map = v.asMap()) {
    for (const auto& [key, item] : *map) {
      if (auto e = unsupportedValue(item)) return e;
    }
  }
  return std::nullopt;
}

}  // namespace

// --- PriorityQueue

bool PriorityQueue::before(std::size_t a, std::size_t b) const {
  // Takes positions, not tasks. For equal priority and creation time it is false both ways, so
  // ties are never swapped.
  const model::Task& x = *tasks_[a].task;
  const model::Task& y = *tasks_[b].task;
  if (x.Priority != y.Priority) return x.Priority > y.Priority;
  return x.CreatedAt.before(y.CreatedAt);
}

void PriorityQueue::swapEntries(std::size_t a, std::size_t b) {
  std::swap(tasks_[a], tasks_[b]);
  // After the swap both the entry's own index and the table from id to position must be rewritten,
  // or a later remove would take out the wrong task.
  tasks_[a].index = a;
  tasks_[b].index = b;
  taskIdx_[tasks_[a].task->ID] = a;
  taskIdx_[tasks_[b].task->ID] = b;
}

// Expects mu_ to be held, as down does. The parent of position 5 is 2, then 0; the climb stops at
// the first parent that the entry does not precede.
void PriorityQueue::up(std::size_t i) {
  while (i > 0) {
    const std::size_t parent = (i - 1) / 2;
    if (!before(i, parent)) return;
    swapEntries(i, parent);
    i = parent;
  }
}

void PriorityQueue::down(std::size_t i) {
  for (;;) {
    const std::size_t left = 2 * i + 1;
    if (left >= tasks_.size()) return;
    std::size_t best = left;
    // The more urgent child must be the one to rise, since it becomes the parent of its sibling.
    if (left + 1 < tasks_.size() && before(left + 1, left)) best = left + 1;
    if (!before(best, i)) return;
    swapEntries(i, best);
    i = best;
  }
}

void PriorityQueue::push(std::shared_ptr<model::Task> task) {
  std::lock_guard lk(mu_);
  const std::size_t i = tasks_.size();
  // The id has to be read here, before the move below empties the pointer.
  taskIdx_[task->ID] = i;
  tasks_.push_back(Entry{std::move(task), i});
  up(i);
}

void PriorityQueue::remove(const std::string& id) {
  std::lock_guard lk(mu_);
  const auto found = taskIdx_.find(id);
  if (found == taskIdx_.end()) return;
  const std::size_t i = found->second;
  const std::size_t last = tasks_.size() - 1;
  // Moving the entry to the end lets it be popped without shifting the others, whose recorded
  // positions stay valid.
  if (i != last) swapEntries(i, last);
  taskIdx_.erase(tasks_[last].task->ID);
  tasks_.pop_back();
  // The entry that filled the gap may come from another branch, so it can belong lower or higher
  // than i; at most one of the two calls moves anything. When the removed entry was the last,
  // there is no gap to repair.
  if (i < tasks_.size()) {
    down(i);
    up(i);
  }
}

std::shared_ptr<model::Task> PriorityQueue::peek() const {
  std::lock_guard lk(mu_);
  return tasks_.empty() ? nullptr : tasks_.front().task;
}

std::size_t PriorityQueue::size() const {
  std::lock_guard lk(mu_);
  return tasks_.size();
}

bool PriorityQueue::contains(const std::string& id) const {
  std::lock_guard lk(mu_);
  return taskIdx_.contains(id);
}

// --- TaskQueue

TaskQueue::TaskQueue(std::shared_ptr<repository::TaskRepository> repo, config::TaskConfig cfg, TaskCallback callback,
                     platform::Logger logger)
    : repo_(std::move(repo)), cfg_(cfg), callback_(std::move(callback)), scanners_(std::move(logger)) {}

// The scan loops use this object, so they are shut down before its members go.
TaskQueue::~TaskQueue() { scanners_.shutdown(); }

// Changes the caller's task in place, so the caller sees a newly made id. The heap then shares
// that object: altering its Priority or CreatedAt while it waits would break the heap's order.
Result<void> TaskQueue::Enqueue(const Context& ctx, const std::shared_ptr<model::Task>& task) {
  if (task->ID.empty()) task->ID = platform::newUUIDv4();
  task->Status = "pending";
  if (task->MaxRetries == 0) task->MaxRetries = static_cast<int>(cfg_.max_retries);
  task->RetryCount = 0;
  if (auto created = repo_->Create(ctx, *task); !created) return created;
  std::unique_lock lk(mu_);
  memoryQ_.push(task);
  return {};
}

Result<std::optional<model::Task>> TaskQueue::ClaimPending(const Context& ctx, const std::string& agentID,
                                                           int maxLoad) {
  // The repository picks the task, not the heap. A task the heap has never seen can therefore be
  // claimed too, and the remove below does nothing for it.
  auto claimed = repo_->ClaimPending(ctx, agentID, maxLoad);
  if (!claimed) return platform::fail(claimed.error());
  std::unique_lock lk(mu_);
  memoryQ_.remove(claimed->ID);
  running_.insert_or_assign(claimed->ID, *claimed);
  // The move must come last, as both lines above still read the claimed task.
  return std::optional<model::Task>(std::move(*claimed));
}

Result<void> TaskQueue::Complete(const Context& ctx, const std::string& taskID,
                                 const std::optional<platform::Value>& result) {
  model::RawJson stored;
  if (result) {
    // Refused before the first write, so the task simply stays running.
    if (auto bad = unsupportedValue(*result)) return platform::fail(*bad);
    stored = platform::json::dumpJson(platform::json::toJson(*result));
  }
  if (auto done = repo_->Complete(ctx, taskID, stored); !done) return done;
  // Read after the write, so that the callback gets the row as stored. If this read fails the
  // callback is skipped, but the completion still counts.
  auto readBack = repo_->GetByID(ctx, taskID);
  {
    std::unique_lock lk(mu_);
    running_.erase(taskID);
  }
  if (callback_ && readBack && *readBack) callback_(**readBack, result, std::nullopt);
  return {};
}

Result<void> TaskQueue::Fail(const Context& ctx, const std::string& taskID, const std::optional<platform::Error>& err) {
  const std::string message = err ? err->message() : std::string();
  auto read = repo_->GetByID(ctx, taskID);
  // Without the row there is no retry count to judge by, so the repository's own Fail gives the
  // answer.
  if (!read || !*read) return repo_->Fail(ctx, taskID, message);
  const model::Task before = **read;

  // With MaxRetries 3, counts 0, 1 and 2 lead to a retry and 3 ends the task.
  if (before.RetryCount < before.MaxRetries) {
    auto retried = std::make_shared<model::Task>(before);
    retried->RetryCount++;
    retried->Status = "pending";
    retried->AssigneeID.reset();
    retried->StartedAt.reset();
    retried->CompletedAt.reset();
    if (auto saved = repo_->Update(ctx, *retried); !saved) return saved;
    std::unique_lock lk(mu_);
    running_.erase(taskID);
    // Must come before the push: pushing an id the heap still holds would point the table at the
    // new entry and leave the old one behind.
    memoryQ_.remove(taskID);
    memoryQ_.push(std::move(retried));
    return {};
  }

  if (auto failed = repo_->Fail(ctx, taskID, message); !failed) return failed;
  {
    std::unique_lock lk(mu_);
    running_.erase(taskID);
  }
  // The callback gets the row as read before the failure was stored, so its Status is not yet
  // "failed"; the cause comes in err.
  if (callback_) callback_(before, std::nullopt, err);
  return {};
}

void TaskQueue::StartTimeoutScanner(const Context& ctx, std::chrono::nanoseconds interval) {
  // An interval that is not positive becomes 30 s, and a configured time-out that is not positive
  // becomes 300 s.
  if (interval <= std::chrono::nanoseconds::zero()) interval = kDefaultScanInterval;
  std::chrono::nanoseconds timeout = std::chrono::seconds(cfg_.timeout_seconds);
  if (timeout <= std::chrono::nanoseconds::zero()) timeout = kDefaultTimeout;
  scanners_.spawn([this, ctx, interval, timeout](const Context& group) {
    // Ends with the caller's context or with the queue, whichever is first.
    auto [tick, stop] = platform::WithCancel(group);
    const Context::Registration callerDone = ctx.onDone(stop);
    while (!tick.waitFor(interval)) scanStale(ctx, timeout);
  });
}

void TaskQueue::scanStale(const Context& ctx, std::chrono::nanoseconds timeout) {
  auto stale = repo_->GetStale(ctx, timeout);
  // A failed read skips this round only; the next tick asks again.
  if (!stale) return;
  const platform::Error deadline = platform::ErrDeadlineExceeded();
  // Results are dropped so that one task that cannot be failed does not keep the others from their
  // turn.
  for (const auto& task : *stale) (void)Fail(ctx, task.ID, deadline);
}

std::optional<model::Task> TaskQueue::PeekPending() const {
  std::shared_lock lk(mu_);
  const auto head = memoryQ_.peek();
  if (!head) return std::nullopt;
  // Gives back a copy, so the caller holds nothing the heap depends on.
  return *head;
}

std::size_t TaskQueue::RunningCount() const {
  std::shared_lock lk(mu_);
  return running_.size();
}

Result<void> TaskQueue::UpdateOutputAddress(const Context& ctx, const std::string& taskID,
                                            const std::string& address) {
  if (auto done = repo_->UpdateOutputAddress(ctx, taskID, address); !done) return done;
  std::unique_lock lk(mu_);
  // Keeps the running copy in step with the row; a task that is not running has only its row
  // changed.
  if (auto it = running_.find(taskID); it != running_.end()) it->second.OutputAddress = address;
  return {};
}

}  // namespace orbilune::service
