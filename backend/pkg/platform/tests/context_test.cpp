/*
 * Pins the rules of a tree of contexts: an end runs from a parent down to its descendants and
 * never up, the first error stays, a child's deadline is no later than its parent's, and values
 * are looked up through the ancestors. The With functions for cancel, timeout and deadline return
 * a context paired with its cancel function. A callback given to onDone lasts only as long as the
 * registration it returns, so the tests hold that handle for as long as the callback should count.
 */
#include "pkg/platform/context.h"
#include "tests/harness/bounded_wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <string>
#include <thread>

namespace orbilune::platform {
namespace {

using namespace std::chrono_literals;

TEST(Context, BackgroundNeverEnds) {
  const Context bg = Context::Background();
  EXPECT_FALSE(bg.isDone());
  EXPECT_FALSE(bg.err().has_value());
  EXPECT_FALSE(bg.deadline().has_value());
  bool ran = false;
  auto reg = bg.onDone([&] { ran = true; });
  // waitFor returns false when the time runs out first. reg is still held here, so ran staying
  // false isn't just the effect of a dropped registration.
  EXPECT_FALSE(bg.waitFor(1ms));
  EXPECT_FALSE(ran);
}

TEST(Context, CancelPropagatesToChildrenNotToParent) {
  auto [parent, cancelParent] = WithCancel(Context::Background());
  auto [child, cancelChild] = WithCancel(parent);
  auto [grandchild, cancelGrandchild] = WithTimeout(child, 1h);
  auto [sibling, cancelSibling] = WithCancel(parent);

  // Cancelling one branch first shows that its end reaches neither the parent nor the other
  // branch, which are then still live for the next cancel.
  cancelSibling();
  EXPECT_TRUE(sibling.isDone());
  EXPECT_FALSE(parent.isDone());
  EXPECT_FALSE(child.isDone());

  cancelParent();
  // grandchild has an hour of its own left, yet it reports a cancel: the reason comes down from
  // the ancestor that ended.
  for (const Context* c : {&parent, &child, &grandchild}) {
    ASSERT_TRUE(c->isDone());
    ASSERT_TRUE(c->err().has_value());
    EXPECT_EQ(c->err()->message(), "context canceled");
    EXPECT_TRUE(is(*c->err(), ErrCanceled()));
  }
  // A second cancel keeps the first error.
  cancelChild();
  EXPECT_TRUE(is(*child.err(), ErrCanceled()));
}

TEST(Context, ChildOfEndedParentStartsEnded) {
  auto [parent, cancel] = WithCancel(Context::Background());
  cancel();
  // This child is made after the cancel, so no later signal will reach it; it has to take over the
  // parent's ended state and error when it is created.
  auto [child, cancelChild] = WithCancel(parent);
  EXPECT_TRUE(child.isDone());
  EXPECT_TRUE(is(*child.err(), ErrCanceled()));
}

TEST(Context, DeadlineEndsWithDeadlineExceeded) {
  auto [ctx, cancel] = WithTimeout(Context::Background(), 20ms);
  ASSERT_TRUE(ctx.deadline().has_value());
  // Atomic because the callback sets it on another thread than the one that polls it below.
  std::atomic<bool> called{false};
  auto reg = ctx.onDone([&] { called = true; });
  ctx.wait();
  ASSERT_TRUE(ctx.err().has_value());
  EXPECT_EQ(ctx.err()->message(), "context deadline exceeded");
  EXPECT_TRUE(is(*ctx.err(), ErrDeadlineExceeded()));
  // The callback comes from the deadline thread; wait for it without sleeping blindly.
  for (int i = 0; i < 5000 && !called; ++i) std::this_thread::sleep_for(1ms);
  // The loop gives up after 5000 sleeps of 1 ms, so a callback that never comes fails here after
  // some five seconds instead of hanging.
  EXPECT_TRUE(called);
  // Cancelling afterwards does not change the reason.
  cancel();
  EXPECT_TRUE(is(*ctx.err(), ErrDeadlineExceeded()));
}

TEST(Context, PastDeadlineIsDoneAtOnce) {
  auto [ctx, cancel] = WithDeadline(Context::Background(), Clock::now() - 1s);
  EXPECT_TRUE(ctx.isDone());
  EXPECT_EQ(ctx.err()->message(), "context deadline exceeded");
}

TEST(Context, ChildKeepsTheEarlierDeadline) {
  auto [parent, cancelParent] = WithTimeout(Context::Background(), 1h);
  // Two hours asked for under a parent with one: the child reports the parent's time point itself.
  // The one-minute child below is earlier and keeps its own.
  auto [later, cancelLater] = WithTimeout(parent, 2h);
  EXPECT_EQ(later.deadline(), parent.deadline());
  auto [sooner, cancelSooner] = WithTimeout(parent, 1min);
  EXPECT_LT(*sooner.deadline(), *parent.deadline());
  auto [plain, cancelPlain] = WithCancel(parent);
  EXPECT_EQ(plain.deadline(), parent.deadline());
}

TEST(Context, CancelBeforeDeadlineGivesCanceled) {
  auto [ctx, cancel] = WithTimeout(Context::Background(), 1h);
  cancel();
  EXPECT_TRUE(is(*ctx.err(), ErrCanceled()));
}

TEST(Context, WaitForReturnsWhenCancelledFromAnotherThread) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  EXPECT_FALSE(ctx.waitFor(1ms));
  // The thread works on its own copy of the cancel function. The wait below may begin before or
  // after that cancel, and must return true either way, long before its hour is up.
  std::thread t([c = cancel] { c(); });
  EXPECT_TRUE(ctx.waitFor(1h));
  t.join();
}

TEST(ContextOnDone, RunsOnceOnCancel) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  int calls = 0;
  auto reg = ctx.onDone([&] { ++calls; });
  EXPECT_EQ(calls, 0);
  cancel();
  cancel();
  EXPECT_EQ(calls, 1);
}

TEST(ContextOnDone, RunsAtOnceWhenAlreadyDone) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  cancel();
  // Equal thread ids prove that onDone ran the callback itself before it returned; a simple flag
  // could not tell that from a quick helper thread.
  const auto caller = std::this_thread::get_id();
  std::thread::id ranOn;
  auto reg = ctx.onDone([&] { ranOn = std::this_thread::get_id(); });
  EXPECT_EQ(ranOn, caller);
}

TEST(ContextOnDone, NotRunAfterRegistrationIsDestroyed) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  int calls = 0;
  {
    // This registration ends with its block, while reg2 is dropped by reset. One adds 1 and the
    // other 10, so a wrong total tells which callback still ran.
    auto reg = ctx.onDone([&] { ++calls; });
  }
  auto reg2 = ctx.onDone([&] { calls += 10; });
  reg2.reset();
  cancel();
  EXPECT_EQ(calls, 0);
}

TEST(ContextOnDone, DestroyingRegistrationWaitsForARunningCallback) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  // The cancelling thread enters the callback and spins on release, the latch reports that it is
  // inside, and the releaser lets it go after about 10 ms. The reset falls into that gap, so
  // finished can be relied on afterwards only if reset waited for the callback to end.
  std::latch entered(1);
  std::atomic<bool> release{false};
  std::atomic<bool> finished{false};
  auto reg = ctx.onDone([&] {
    entered.count_down();
    while (!release) std::this_thread::yield();
    finished = true;
  });
  std::thread canceller([c = cancel] { c(); });
  // Without this wait, reset could come before the callback has started and simply remove it,
  // which would leave finished false.
  orbilune::testing::stopOnHang(orbilune::testing::arrives(entered, "the onDone callback's start"));
  std::thread releaser([&] {
    std::this_thread::sleep_for(10ms);
    release = true;
  });
  reg.reset();  // must not return while the callback is still running
  EXPECT_TRUE(finished);
  canceller.join();
  releaser.join();
}

TEST(ContextOnDone, CallbackMayDropItsOwnRegistration) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  // Declared before the callback, because the lambda captures it by reference and resets it from
  // inside. A reset that waited for the running callback even on the callback's own thread would
  // wait for itself forever.
  Context::Registration reg;
  bool ran = false;
  reg = ctx.onDone([&] {
    ran = true;
    reg.reset();
  });
  cancel();
  EXPECT_TRUE(ran);
}

const ContextKey<std::string> kRootKey("root");
const ContextKey<std::string> kOtherKey("other");
const ContextKey<int> kCountKey("count");

TEST(ContextValue, EveryKindOfChildCarriesTheValue) {
  const Context bg = Context::Background();
  const Context withRoot = WithValue(bg, kRootKey, std::string("/srv/run-1"));
  auto [cancellable, cancel] = WithCancel(withRoot);
  auto [timed, cancelTimed] = WithTimeout(cancellable, 1h);
  auto [dated, cancelDated] = WithDeadline(timed, Clock::now() + 2h);  // keeps the earlier deadline
  const Context counted = WithValue(dated, kCountKey, 3);
  for (const Context* c : std::initializer_list<const Context*>{&withRoot, &cancellable, &timed, &dated, &counted}) {
    // value returns a pointer, null when neither the context nor an ancestor holds the key, so the
    // ASSERT keeps the next line from dereferencing null.
    ASSERT_NE(c->value(kRootKey), nullptr);
    EXPECT_EQ(*c->value(kRootKey), "/srv/run-1");
  }
  EXPECT_EQ(*counted.value(kCountKey), 3);
  // The parent never sees what a child added, and other keys stay empty.
  EXPECT_EQ(bg.value(kRootKey), nullptr);
  EXPECT_EQ(dated.value(kCountKey), nullptr);
  EXPECT_EQ(counted.value(kOtherKey), nullptr);
  cancelDated();
  cancelTimed();
  cancel();
}

TEST(ContextValue, AChildsValueHidesTheParentsOnlyBelowIt) {
  const Context outer = WithValue(Context::Background(), kRootKey, std::string("/outer"));
  const Context inner = WithValue(outer, kRootKey, std::string("/inner"));
  auto [child, cancel] = WithCancel(inner);
  // outer still reads its own text: WithValue derives a new context and leaves the parent as it
  // was. child stores nothing itself and finds the nearest value above it.
  EXPECT_EQ(*outer.value(kRootKey), "/outer");
  EXPECT_EQ(*inner.value(kRootKey), "/inner");
  EXPECT_EQ(*child.value(kRootKey), "/inner");
  cancel();
}

TEST(ContextValue, KeepsTheCancellationAndDeadlineOfItsParent) {
  auto [parent, cancel] = WithTimeout(Context::Background(), 1h);
  const Context valued = WithValue(parent, kRootKey, std::string("/r"));
  EXPECT_EQ(valued.deadline(), parent.deadline());
  EXPECT_FALSE(valued.isDone());
  cancel();
  EXPECT_TRUE(valued.isDone());
  ASSERT_TRUE(valued.err());
  EXPECT_TRUE(is(*valued.err(), ErrCanceled()));
  // A Background with a value still never ends.
  EXPECT_FALSE(WithValue(Context::Background(), kCountKey, 1).waitFor(5ms));
}

TEST(ContextValue, OutlivesTheContextItWasStoredIn) {
  // Holds the address of the stored string. Once the block is left, holder is gone and child alone
  // is still in use, so an equal address shows that the string itself was kept alive.
  const std::string* seen = nullptr;
  Context child = Context::Background();
  {
    const Context holder = WithValue(Context::Background(), kRootKey, std::string("/kept"));
    child = WithCancel(holder).first;
    seen = holder.value(kRootKey);
  }
  EXPECT_EQ(child.value(kRootKey), seen);
  EXPECT_EQ(*child.value(kRootKey), "/kept");
}

}  // namespace
}  // namespace orbilune::platform
