#include "pkg/platform/task_group.h"

#include <cassert>
#include <exception>
#include <utility>

namespace orbilune::platform {

namespace {
// The group whose task runs on this thread, to catch a task that would join itself.
thread_local const TaskGroup* currentGroup = nullptr;
}  // namespace

TaskGroup::TaskGroup(Logger log, TaskGroupOptions options)
    : TaskGroup(std::move(log), WithCancel(options.parent), options.maxThreads) {}

TaskGroup::TaskGroup(Logger log, std::pair<Context, CancelFunc> scope, std::size_t maxThreads)
    : log_(std::move(log)), ctx_(std::move(scope.first)), cancel_(std::move(scope.second)) {
  if (maxThreads > 0) pool_ = std::make_unique<WorkerPool>(maxThreads);
}

TaskGroup::~TaskGroup() { shutdown(); }

bool TaskGroup::spawn(std::function<void(Context)> fn) {
  std::vector<Task> done;
  {
    std::lock_guard lk(mu_);
    if (stopping_) return false;
    if (pool_) {
      pool_->post([this, fn = std::move(fn)] { runGuarded(ctx_, fn); });
      return true;
    }
    done = takeFinishedLocked();
    const std::uint64_t id = nextId_++;
    // The new thread reports back under mu_, which is held until its Task is stored.
    tasks_.emplace(id, platform::spawn(ctx_, [this, id, fn = std::move(fn)](Context ctx) {
      runGuarded(ctx, fn);
      std::lock_guard lk(mu_);
      finished_.push_back(id);
    }));
  }
  // Joined outside the lock: a finished task may still be leaving its thread.
  done.clear();
  return true;
}

std::vector<Task> TaskGroup::takeFinishedLocked() {
  std::vector<Task> done;
  done.reserve(finished_.size());
  for (const std::uint64_t id : finished_) {
    auto it = tasks_.find(id);
    if (it == tasks_.end()) continue;
    done.push_back(std::move(it->second));
    tasks_.erase(it);
  }
  finished_.clear();
  return done;
}

void TaskGroup::shutdown() {
  assert(currentGroup != this && "a task cannot shut down its own group");
  {
    std::lock_guard lk(mu_);
    stopping_ = true;
  }
  cancel_();
  if (pool_) pool_->shutdown();
  // Tasks that are still running may spawn until they see stopping_, so
  // take the table until it stays empty.
  for (;;) {
    std::map<std::uint64_t, Task> running;
    {
      std::lock_guard lk(mu_);
      if (tasks_.empty()) {
        finished_.clear();
        return;
      }
      running.swap(tasks_);
    }
    running.clear();  // each Task cancels and joins
  }
}

void TaskGroup::runGuarded(const Context& ctx, const std::function<void(Context)>& fn) const {
  currentGroup = this;
  try {
    fn(ctx);
  } catch (const std::exception& e) {
    log_.error().str("error", e.what()).msg("background task failed");
  } catch (...) {
    log_.error().str("error", "unknown exception").msg("background task failed");
  }
  currentGroup = nullptr;
}

}  // namespace orbilune::platform
