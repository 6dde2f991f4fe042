/*
 * Runs functions on threads of their own or on a fixed pool, catching exceptions at the top of the
 * thread. spawn gives a function a child context, which its Task cancels before joining. In the
 * pool, post queues jobs that run takes out in order, with mu_ guarding the queue and the stop
 * flag.
 */
#include "pkg/platform/background.h"

#include <cstdio>
#include <exception>
#include <utility>

namespace orbilune::platform {

namespace {

// The top frame of a platform thread: an escaped exception must not take
// the whole server down through std::terminate.
void runGuarded(const char* what, const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: uncaught exception: %s\n", what, e.what());
  } catch (...) {
    std::fprintf(stderr, "%s: uncaught exception\n", what);
  }
}

}  // namespace

Task& Task::operator=(Task&& other) noexcept {
  if (this != &other) {
    // The old task must be cancelled before its thread is replaced: the move assignment of
    // std::jthread joins but can't cancel this context, so it could wait forever.
    cancelAndJoin();
    cancel_ = std::move(other.cancel_);
    thread_ = std::move(other.thread_);
  }
  return *this;
}

Task::~Task() { cancelAndJoin(); }

void Task::cancelAndJoin() {
  if (cancel_) cancel_();
  if (thread_.joinable()) thread_.join();
}

Task spawn(const Context& ctx, std::function<void(Context)> fn) {
  auto [child, cancel] = WithCancel(ctx);
  Task t;
  t.cancel_ = std::move(cancel);
  t.thread_ = std::jthread([fn = std::move(fn), child = std::move(child)] {
    runGuarded("task", [&] { fn(child); });
  });
  return t;
}

WorkerPool::WorkerPool(std::size_t threads) {
  if (threads == 0) threads = 1;
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
}

WorkerPool::~WorkerPool() { shutdown(); }

void WorkerPool::post(std::function<void()> job) {
  {
    std::lock_guard lk(mu_);
    if (stopping_) return;  // after shutdown nothing runs any more
    queue_.push_back(std::move(job));
  }
  cv_.notify_one();
}

void WorkerPool::shutdown() {
  {
    std::lock_guard lk(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  for (auto& t : threads_) {
    // A job may call shutdown itself, and a thread can't join itself.
    if (t.joinable() && t.get_id() != std::this_thread::get_id()) t.join();
  }
}

void WorkerPool::run() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lk(mu_);
      cv_.wait(lk, [&] { return stopping_ || !queue_.empty(); });
      // Drain what was queued before shutdown, then stop.
      if (queue_.empty()) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    // The lock is released by now, so a slow job holds up neither post nor the other workers.
    runGuarded("worker", job);
  }
}

}  // namespace orbilune::platform
