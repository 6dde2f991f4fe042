#pragma once
// Background tasks and the blocking worker pool handlers run on.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "pkg/platform/context.h"

namespace orbilune::platform {

// A background task on its own thread. The destructor cancels the task's
// context and joins, so a task never outlives its owner.
class Task {
 public:
  Task() = default;
  Task(Task&&) noexcept = default;
  Task& operator=(Task&&) noexcept;
  ~Task();
  void cancelAndJoin();
  bool joinable() const { return thread_.joinable(); }

 private:
  friend Task spawn(const Context&, std::function<void(Context)>);
  CancelFunc cancel_;
  std::jthread thread_;
};

// Runs fn(ctx') on a new thread, where ctx' is a child of ctx.
[[nodiscard]] Task spawn(const Context& ctx, std::function<void(Context)> fn);

// Fixed-size pool for blocking work (handlers that call SQLite, vendors,
// child processes). post() never blocks; shutdown() drains and joins.
class WorkerPool {
 public:
  explicit WorkerPool(std::size_t threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void post(std::function<void()> job);
  void shutdown();
  std::size_t size() const { return threads_.size(); }

 private:
  void run();
  std::mutex mu_;  // guards queue_ and stopping_
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace orbilune::platform
