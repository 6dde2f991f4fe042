/*
 * Tests the bounded Channel: blocking when full or empty, closing, context errors and delivery
 * under load. Helper threads block in send or receive while the main thread receives, closes or
 * cancels to release them, and joins come before their results are read. Short sleeps give those
 * threads time to block, but the checks do not depend on their having done so.
 */
#include "pkg/platform/channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace orbilune::platform {
namespace {

using namespace std::chrono_literals;

TEST(Channel, FullChannelBlocksSendUntilAReceive) {
  Channel<int> ch(2);
  ASSERT_TRUE(ch.send(1));
  ASSERT_TRUE(ch.trySend(2));
  EXPECT_FALSE(ch.trySend(3));  // full
  std::atomic<bool> sent{false};
  std::jthread sender([&] {
    EXPECT_TRUE(ch.send(3));
    sent = true;
  });
  // If the sender is slow to start, sent is still false, so a busy machine cannot make this check
  // fail.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(sent);
  EXPECT_EQ(ch.size(), 2u);
  auto first = ch.receive(Context::Background());
  ASSERT_TRUE(first);
  // Taking 1 frees a slot for the blocked 3, which queues behind 2.
  EXPECT_EQ(*first, 1);
  sender.join();
  EXPECT_TRUE(sent);
  // Values leave in the order they came.
  EXPECT_EQ(ch.tryReceive(), 2);
  EXPECT_EQ(ch.tryReceive(), 3);
  EXPECT_EQ(ch.tryReceive(), std::nullopt);
}

TEST(Channel, CloseLetsReceiversDrainThenReportsClosed) {
  // unique_ptr cannot be copied, so this also shows that values are moved all the way through the
  // channel.
  Channel<std::unique_ptr<int>> ch(4);
  ASSERT_TRUE(ch.send(std::make_unique<int>(1)));
  ASSERT_TRUE(ch.send(std::make_unique<int>(2)));
  ch.close();
  // A second close must be harmless.
  ch.close();
  EXPECT_TRUE(ch.closed());
  EXPECT_FALSE(ch.trySend(std::make_unique<int>(3)));
  auto refused = ch.send(std::make_unique<int>(3));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(is(refused.error(), ErrChannelClosed()));
  for (int want : {1, 2}) {
    auto v = ch.receive(Context::Background());
    ASSERT_TRUE(v) << v.error().message();
    EXPECT_EQ(**v, want);
  }
  auto end = ch.receive(Context::Background());
  ASSERT_FALSE(end);
  EXPECT_EQ(end.error().message(), "channel closed");
}

TEST(Channel, CloseWakesBlockedSendersAndReceivers) {
  Channel<int> empty(1);
  Channel<int> full(1);
  ASSERT_TRUE(full.send(0));
  // Starts as a success, so the failure checked below can only have come from the receiver thread.
  Result<int> received = 0;
  Result<void> sent;
  std::jthread receiver([&] { received = empty.receive(Context::Background()); });
  std::jthread sender([&] { sent = full.send(1); });
  std::this_thread::sleep_for(50ms);
  empty.close();
  full.close();
  receiver.join();
  sender.join();
  ASSERT_FALSE(received);
  EXPECT_TRUE(is(received.error(), ErrChannelClosed()));
  ASSERT_FALSE(sent);
  EXPECT_TRUE(is(sent.error(), ErrChannelClosed()));
}

// Each case runs a receive on an empty channel and a send on a full one, so neither can finish
// except through the context.
TEST(Channel, EndedContextEndsTheWaitWithItsError) {
  struct Case {
    const char* name;
    bool timeout;  // else cancelled
    bool alreadyOver;
    const Error& want;
  };
  const Case cases[] = {
      {"deadline while waiting", true, false, ErrDeadlineExceeded()},
      {"cancel while waiting", false, false, ErrCanceled()},
      {"cancelled before the call", false, true, ErrCanceled()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [ctx, cancel] = c.timeout ? WithTimeout(Context::Background(), 50ms) : WithCancel(Context::Background());
    std::jthread canceller;
    if (c.alreadyOver) {
      cancel();
    } else if (!c.timeout) {
      // The thread keeps its own copy of cancel and fires it while the main thread should be
      // waiting in receive.
      canceller = std::jthread([cancel = cancel] {
        std::this_thread::sleep_for(50ms);
        cancel();
      });
    }
    Channel<int> empty(1);
    auto r = empty.receive(ctx);
    ASSERT_FALSE(r);
    EXPECT_TRUE(is(r.error(), c.want)) << r.error().message();

    Channel<int> full(1);
    ASSERT_TRUE(full.trySend(0));
    // The receive above returned because ctx ended, so this send starts with an ended context in
    // every case.
    auto s = full.send(ctx, 1);
    ASSERT_FALSE(s);
    EXPECT_TRUE(is(s.error(), c.want)) << s.error().message();
    // The refused value must not have slipped into the queue.
    EXPECT_EQ(full.size(), 1u);
  }
}

// Both calls could succeed at once, as there is a value to take and a free slot to fill, yet the
// ended context is checked first and the queue stays as it was.
TEST(Channel, EndedContextWinsOverAWaitingValue) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  cancel();
  Channel<int> ch(2);
  ASSERT_TRUE(ch.trySend(1));
  auto r = ch.receive(ctx);
  ASSERT_FALSE(r);
  EXPECT_TRUE(is(r.error(), ErrCanceled()));
  EXPECT_FALSE(ch.send(ctx, 2));
  EXPECT_EQ(ch.size(), 1u);
}

TEST(Channel, ManyProducersAndConsumersPassEveryValueOnce) {
  constexpr int kProducers = 4;
  constexpr int kPerProducer = 2000;
  Channel<int> ch(8);
  std::mutex mu;
  // A multiset keeps duplicates, so a value delivered twice is not hidden.
  std::multiset<int> got;
  std::vector<std::jthread> consumers;
  for (int i = 0; i < 3; ++i) {
    consumers.emplace_back([&] {
      for (;;) {
        auto v = ch.receive(Context::Background());
        if (!v) return;
        std::lock_guard lk(mu);
        got.insert(*v);
      }
    });
  }
  {
    // These threads join when the block ends, so every send has finished before close() could
    // refuse one.
    std::vector<std::jthread> producers;
    for (int p = 0; p < kProducers; ++p) {
      producers.emplace_back([&, p] {
        // Each producer has its own range, such as 2000 to 3999 for p = 1, so together they send 0
        // to 7999 once each.
        for (int i = 0; i < kPerProducer; ++i) EXPECT_TRUE(ch.send(p * kPerProducer + i));
      });
    }
  }
  ch.close();
  // Destroying the jthreads joins the consumers, which stop once the closed channel is drained;
  // after that got can be read without the mutex.
  consumers.clear();
  ASSERT_EQ(got.size(), static_cast<std::size_t>(kProducers * kPerProducer));
  int want = 0;
  // The set iterates in ascending order, so a lost or repeated value breaks the run 0, 1, 2 at
  // that point.
  for (int v : got) EXPECT_EQ(v, want++);
}

}  // namespace
}  // namespace orbilune::platform
