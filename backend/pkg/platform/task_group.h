#pragma once
// Background work that belongs to a component. Every task runs under the
// group's context; shutdown() (and the destructor) cancels that context and
// joins every task, so no task outlives its owner and no thread is left
// running at exit.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "pkg/platform/background.h"
#include "pkg/platform/context.h"
#include "pkg/platform/logger.h"

namespace orbilune::platform {

struct TaskGroupOptions {
  // Shutting the parent down ends the group's context too.
  Context parent = Context::Background();
  // 0: every task on a thread of its own. N: at most N threads; later tasks
  // wait in a queue for a free one.
  std::size_t maxThreads = 0;
};

class TaskGroup {
 public:
  // log receives one error line for each exception that escapes a task.
  explicit TaskGroup(Logger log, TaskGroupOptions options = {});
  ~TaskGroup();
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  // Starts fn with the group's context (a child of it). Returns false, and
  // never calls fn, once shutdown has begun. Tasks may spawn more tasks.
  bool spawn(std::function<void(Context)> fn);

  // Cancels the group's context and returns once every task has ended;
  // queued tasks still run, with the cancelled context. Idempotent. Must not
  // be called from one of the group's own tasks.
  void shutdown();

  const Context& context() const { return ctx_; }

 private:
  TaskGroup(Logger log, std::pair<Context, CancelFunc> scope, std::size_t maxThreads);
  void runGuarded(const Context& ctx, const std::function<void(Context)>& fn) const;
  std::vector<Task> takeFinishedLocked();

  const Logger log_;
  Context ctx_;
  CancelFunc cancel_;
  std::unique_ptr<WorkerPool> pool_;  // set when maxThreads > 0

  std::mutex mu_;  // guards stopping_, nextId_, tasks_, finished_
  bool stopping_ = false;
  std::uint64_t nextId_ = 1;
  std::map<std::uint64_t, Task> tasks_;    // thread-per-task mode
  std::vector<std::uint64_t> finished_;    // ids whose fn has returned, joined on the next spawn
};

}  // namespace orbilune::platform
