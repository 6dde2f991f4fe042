#pragma once
// Private to pkg/platform/http. Request bodies held at once across every
// connection of a server, against one cap, so many large uploads together
// cannot exhaust memory.

#include <atomic>
#include <cstdint>

namespace orbilune::platform::http {

class BodyBudget {
 public:
  explicit BodyBudget(int64_t cap) : cap_(cap) {}

  // False, taking nothing, when n more bytes would pass the cap.
  bool take(int64_t n) {
    int64_t held = used_.load(std::memory_order_relaxed);
    do {
      if (n > cap_ - held) return false;
    } while (!used_.compare_exchange_weak(held, held + n, std::memory_order_relaxed));
    return true;
  }
  void give(int64_t n) { used_.fetch_sub(n, std::memory_order_relaxed); }
  int64_t used() const { return used_.load(std::memory_order_relaxed); }

 private:
  const int64_t cap_;
  std::atomic<int64_t> used_{0};
};

// One request's share of the budget, given back when the request is done.
class BodyShare {
 public:
  explicit BodyShare(BodyBudget& budget) : budget_(budget) {}
  ~BodyShare() { release(); }
  BodyShare(const BodyShare&) = delete;
  BodyShare& operator=(const BodyShare&) = delete;

  // Makes the share at least total bytes; false, taking nothing more, when
  // the budget is spent. Called as the bytes arrive, so a declared length
  // that is never sent holds nothing.
  bool cover(int64_t total) {
    if (total <= held_) return true;
    if (!budget_.take(total - held_)) return false;
    held_ = total;
    return true;
  }
  int64_t held() const { return held_; }
  void release() {
    if (held_ > 0) budget_.give(held_);
    held_ = 0;
  }

 private:
  BodyBudget& budget_;
  int64_t held_ = 0;
};

}  // namespace orbilune::platform::http
