#include "pkg/platform/context.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace orbilune::platform {

const Error& ErrCanceled() {
  // Leaked on purpose: the deadline thread may still end contexts during exit.
  static const Error* e = new Error("context canceled");
  return *e;
}

const Error& ErrDeadlineExceeded() {
  static const Error* e = new Error("context deadline exceeded");
  return *e;
}

namespace {
void cancelState(const std::shared_ptr<ContextState>& s, const Error& err);
}

struct ContextState {
  std::mutex mu;  // guards every field below
  std::condition_variable cv;
  std::optional<Error> err;
  std::optional<Clock::time_point> deadline;
  bool fired = false;  // callbacks have been taken for running
  std::map<uint64_t, std::function<void()>> callbacks;
  uint64_t nextId = 1;
  uint64_t runningId = 0;  // the callback being run by cancelState, if any
  std::thread::id runningThread;
  std::condition_variable callbackDone;

  Context::Registration parentRegistration;
  uint64_t timerId = 0;

  std::shared_ptr<ContextState> parent;  // set at creation, then only read

  ~ContextState();

  // Latches the deadline: once it has passed the context counts as done,
  // even before the timer thread gets to run the callbacks.
  bool doneLocked() {
    if (!err && deadline && Clock::now() >= *deadline) err = ErrDeadlineExceeded();
    return err.has_value();
  }
};

namespace {

// One thread for every deadline in the process. Leaked so that contexts
// ended during static destruction never touch a destroyed queue.
class DeadlineTimer {
 public:
  static DeadlineTimer& instance() {
    static DeadlineTimer* t = new DeadlineTimer;
    return *t;
  }

  uint64_t add(Clock::time_point when, std::weak_ptr<ContextState> s) {
    std::lock_guard lk(mu_);
    const uint64_t id = nextId_++;
    byTime_.emplace(std::pair{when, id}, std::move(s));
    whenOf_.emplace(id, when);
    if (!started_) {
      std::thread([this] { run(); }).detach();
      started_ = true;
    }
    cv_.notify_one();
    return id;
  }

  void remove(uint64_t id) {
    std::lock_guard lk(mu_);
    auto it = whenOf_.find(id);
    if (it == whenOf_.end()) return;
    byTime_.erase(std::pair{it->second, id});
    whenOf_.erase(it);
  }

 private:
  void run() {
    std::unique_lock lk(mu_);
    for (;;) {
      if (byTime_.empty()) {
        cv_.wait(lk);
        continue;
      }
      const auto next = byTime_.begin()->first.first;
      if (Clock::now() < next) {
        cv_.wait_until(lk, next);
        continue;
      }
      std::vector<std::weak_ptr<ContextState>> due;
      const auto now = Clock::now();
      while (!byTime_.empty() && byTime_.begin()->first.first <= now) {
        due.push_back(std::move(byTime_.begin()->second));
        whenOf_.erase(byTime_.begin()->first.second);
        byTime_.erase(byTime_.begin());
      }
      lk.unlock();
      for (auto& w : due) {
        if (auto s = w.lock()) cancelState(s, ErrDeadlineExceeded());
      }
      lk.lock();
    }
  }

  std::mutex mu_;  // guards byTime_, whenOf_, nextId_, started_
  std::condition_variable cv_;
  std::map<std::pair<Clock::time_point, uint64_t>, std::weak_ptr<ContextState>> byTime_;
  std::map<uint64_t, Clock::time_point> whenOf_;
  uint64_t nextId_ = 1;
  bool started_ = false;
};

void cancelState(const std::shared_ptr<ContextState>& s, const Error& err) {
  {
    std::lock_guard lk(s->mu);
    if (s->fired) return;
    s->fired = true;
    if (!s->doneLocked()) s->err = err;
  }
  s->cv.notify_all();

  // Run callbacks one by one so that a Registration being destroyed on
  // another thread can wait for the one that is running.
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard lk(s->mu);
      if (s->callbacks.empty()) break;
      auto it = s->callbacks.begin();
      s->runningId = it->first;
      s->runningThread = std::this_thread::get_id();
      fn = std::move(it->second);
      s->callbacks.erase(it);
    }
    fn();
    fn = nullptr;  // captured state is released before waiters proceed
    {
      std::lock_guard lk(s->mu);
      s->runningId = 0;
    }
    s->callbackDone.notify_all();
  }

  // A finished context no longer needs its parent's signal or its timer.
  Context::Registration fromParent;
  uint64_t timerId;
  {
    std::lock_guard lk(s->mu);
    fromParent = std::move(s->parentRegistration);
    timerId = s->timerId;
  }
  fromParent.reset();
  if (timerId != 0) DeadlineTimer::instance().remove(timerId);
}

}  // namespace

ContextState::~ContextState() {
  // Only the last handle runs this, so no lock is needed.
  if (timerId != 0) DeadlineTimer::instance().remove(timerId);
}

struct Context::ValueNode {
  const void* key;
  std::shared_ptr<const void> value;
  std::shared_ptr<const ValueNode> next;
};

Context Context::Background() { return Context(nullptr, nullptr); }

const void* Context::findValue(const void* key) const {
  for (const ValueNode* n = values_.get(); n != nullptr; n = n->next.get()) {
    if (n->key == key) return n->value.get();
  }
  return nullptr;
}

Context Context::withValue(const void* key, std::shared_ptr<const void> value) const {
  return Context(state_, std::make_shared<const ValueNode>(ValueNode{key, std::move(value), values_}));
}

bool Context::isDone() const {
  if (!state_) return false;
  std::lock_guard lk(state_->mu);
  return state_->doneLocked();
}

std::optional<Error> Context::err() const {
  if (!state_) return std::nullopt;
  std::lock_guard lk(state_->mu);
  state_->doneLocked();
  return state_->err;
}

std::optional<Clock::time_point> Context::deadline() const {
  if (!state_) return std::nullopt;
  std::lock_guard lk(state_->mu);
  return state_->deadline;
}

bool Context::waitFor(Clock::duration timeout) const {
  if (!state_) {
    std::this_thread::sleep_for(timeout);
    return false;
  }
  const auto limit = Clock::now() + timeout;
  std::unique_lock lk(state_->mu);
  for (;;) {
    if (state_->doneLocked()) return true;
    const auto now = Clock::now();
    if (now >= limit) return false;
    auto until = limit;
    if (state_->deadline && *state_->deadline < until) until = *state_->deadline;
    state_->cv.wait_until(lk, until);
  }
}

void Context::wait() const {
  if (!state_) {
    // Background never ends, so waiting on it blocks for good.
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  }
  std::unique_lock lk(state_->mu);
  while (!state_->doneLocked()) {
    if (state_->deadline) {
      state_->cv.wait_until(lk, *state_->deadline);
    } else {
      state_->cv.wait(lk);
    }
  }
}

Context::Registration Context::onDone(std::function<void()> fn) const {
  Registration reg;
  if (!state_) return reg;
  {
    std::lock_guard lk(state_->mu);
    if (!state_->doneLocked()) {
      reg.state_ = state_;
      reg.id_ = state_->nextId++;
      state_->callbacks.emplace(reg.id_, std::move(fn));
      return reg;
    }
  }
  fn();
  return reg;
}

Context::Registration::~Registration() { reset(); }

void Context::Registration::reset() {
  auto s = state_.lock();
  state_.reset();
  const uint64_t id = std::exchange(id_, 0);
  if (!s || id == 0) return;
  std::unique_lock lk(s->mu);
  if (s->callbacks.erase(id) > 0) return;
  // Already taken for running: wait until it has finished, unless this is
  // the callback itself dropping its own registration.
  if (s->runningThread == std::this_thread::get_id()) return;
  s->callbackDone.wait(lk, [&] { return s->runningId != id; });
}

namespace {

std::shared_ptr<ContextState> newChild(std::shared_ptr<ContextState> parentState,
                                       std::optional<Clock::time_point> deadline) {
  auto s = std::make_shared<ContextState>();
  s->deadline = deadline;
  s->parent = parentState;
  return s;
}

CancelFunc cancelFuncFor(const std::shared_ptr<ContextState>& s) {
  return [w = std::weak_ptr<ContextState>(s)] {
    if (auto st = w.lock()) cancelState(st, ErrCanceled());
  };
}

// Hooks the child to the parent's end; runs at once when the parent is done.
void linkToParent(const Context& parent, const std::shared_ptr<ContextState>& child) {
  if (!child->parent) return;
  std::weak_ptr<ContextState> weakChild = child;
  std::weak_ptr<ContextState> weakParent = child->parent;
  auto reg = parent.onDone([weakChild, weakParent] {
    auto c = weakChild.lock();
    auto p = weakParent.lock();
    if (!c || !p) return;
    std::optional<Error> err;
    {
      std::lock_guard lk(p->mu);
      p->doneLocked();
      err = p->err;
    }
    cancelState(c, err ? *err : ErrCanceled());
  });
  {
    std::lock_guard lk(child->mu);
    if (!child->fired) {
      child->parentRegistration = std::move(reg);
      return;
    }
  }
  reg.reset();  // the parent ended meanwhile; outside the lock, as it may wait
}

}  // namespace

std::pair<Context, CancelFunc> WithCancel(const Context& parent) {
  auto s = newChild(parent.state_, parent.deadline());
  linkToParent(parent, s);
  return {Context(s, parent.values_), cancelFuncFor(s)};
}

std::pair<Context, CancelFunc> WithDeadline(const Context& parent, Clock::time_point deadline) {
  const auto parentDeadline = parent.deadline();
  if (parentDeadline && *parentDeadline <= deadline) return WithCancel(parent);

  auto s = newChild(parent.state_, deadline);
  linkToParent(parent, s);
  if (Clock::now() >= deadline) {
    cancelState(s, ErrDeadlineExceeded());
  } else {
    const uint64_t id = DeadlineTimer::instance().add(deadline, s);
    std::lock_guard lk(s->mu);
    s->timerId = id;
  }
  return {Context(s, parent.values_), cancelFuncFor(s)};
}

std::pair<Context, CancelFunc> WithTimeout(const Context& parent, Clock::duration timeout) {
  return WithDeadline(parent, Clock::now() + timeout);
}

}  // namespace orbilune::platform
