#pragma once
// A bounded queue between threads (a buffered channel):
// senders wait while it is full, receivers while it is empty, and after
// close() receivers drain what is left, then see the channel closed.

#include <algorithm>
#include <cassert>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::platform {

// "channel closed": a receive from a closed, drained channel, or any send
// after close().
const Error& ErrChannelClosed();

template <class T>
class Channel {
 public:
  explicit Channel(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {
    assert(capacity > 0 && "a channel holds at least one value");
  }
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // Waits while the channel is full. Fails once it is closed (the value is
  // dropped) or, for the context form, when ctx ends first; an ended context
  // wins over free room.
  Result<void> send(T value) { return send(Context::Background(), std::move(value)); }
  Result<void> send(const Context& ctx, T value) {
    const Context::Registration wake = wakeOnDone(ctx, notFull_);
    std::unique_lock lk(mu_);
    notFull_.wait(lk, [&] { return closed_ || items_.size() < capacity_ || ctx.isDone(); });
    if (auto e = ctx.err()) {
      // This waiter may have taken the wake-up meant for free room: pass it on.
      const bool room = !closed_ && items_.size() < capacity_;
      lk.unlock();
      if (room) notFull_.notify_one();
      return fail(*e);
    }
    if (closed_) return fail(ErrChannelClosed());
    items_.push_back(std::move(value));
    lk.unlock();
    notEmpty_.notify_one();
    return {};
  }

  // Never waits: false, and the value dropped, when the channel is full or closed.
  bool trySend(T value) {
    {
      std::lock_guard lk(mu_);
      if (closed_ || items_.size() >= capacity_) return false;
      items_.push_back(std::move(value));
    }
    notEmpty_.notify_one();
    return true;
  }

  // Waits while the channel is empty and open. The oldest value, else
  // ErrChannelClosed() once closed and drained, else ctx's error when ctx
  // ends; an ended context wins over a waiting value.
  Result<T> receive(const Context& ctx) {
    const Context::Registration wake = wakeOnDone(ctx, notEmpty_);
    std::unique_lock lk(mu_);
    notEmpty_.wait(lk, [&] { return closed_ || !items_.empty() || ctx.isDone(); });
    if (auto e = ctx.err()) {
      const bool waiting = !items_.empty();  // pass on a wake-up meant for a value
      lk.unlock();
      if (waiting) notEmpty_.notify_one();
      return fail(*e);
    }
    if (items_.empty()) return fail(ErrChannelClosed());
    T value = std::move(items_.front());
    items_.pop_front();
    lk.unlock();
    notFull_.notify_one();
    return value;
  }

  // Never waits: nullopt when the channel is empty.
  std::optional<T> tryReceive() {
    std::optional<T> value;
    {
      std::lock_guard lk(mu_);
      if (items_.empty()) return value;
      value.emplace(std::move(items_.front()));
      items_.pop_front();
    }
    notFull_.notify_one();
    return value;
  }

  // Never waits: moves up to max waiting values, oldest first, onto the end
  // of out under one lock; how many it moved.
  std::size_t tryReceiveSome(std::vector<T>& out, std::size_t max) {
    std::size_t n = 0;
    {
      std::lock_guard lk(mu_);
      n = std::min(max, items_.size());
      for (std::size_t i = 0; i < n; ++i) {
        out.push_back(std::move(items_.front()));
        items_.pop_front();
      }
    }
    if (n > 0) notFull_.notify_all();
    return n;
  }

  // Wakes every waiter. Idempotent.
  void close() {
    {
      std::lock_guard lk(mu_);
      closed_ = true;
    }
    notEmpty_.notify_all();
    notFull_.notify_all();
  }

  bool closed() const {
    std::lock_guard lk(mu_);
    return closed_;
  }
  std::size_t size() const {
    std::lock_guard lk(mu_);
    return items_.size();
  }
  std::size_t capacity() const { return capacity_; }

 private:
  // Registered before mu_ is taken: the callback locks mu_, and runs at once
  // when ctx has already ended.
  Context::Registration wakeOnDone(const Context& ctx, std::condition_variable& cv) {
    return ctx.onDone([this, &cv] {
      std::lock_guard lk(mu_);
      cv.notify_all();
    });
  }

  const std::size_t capacity_;
  mutable std::mutex mu_;  // guards items_ and closed_
  std::condition_variable notEmpty_;
  std::condition_variable notFull_;
  std::deque<T> items_;
  bool closed_ = false;
};

}  // namespace orbilune::platform
