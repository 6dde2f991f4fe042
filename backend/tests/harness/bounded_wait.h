#pragma once
// Bounded waits for tests: an event that never comes fails the test with a
// message naming it, long before ctest's own time-out ends the binary
// without a word. Header-only, so any test target can use it.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <latch>
#include <mutex>
#include <string_view>
#include <thread>

namespace orbilune::testing {

// Far above any wait a passing test makes, even on a loaded machine.
inline constexpr std::chrono::seconds kEventLimit{60};

inline ::testing::AssertionResult neverCame(std::string_view what, std::chrono::milliseconds limit) {
  return ::testing::AssertionFailure() << what << " never came (waited " << limit.count() << " ms)";
}

// Polls cond until it holds.
template <class Cond>
::testing::AssertionResult waitFor(Cond cond, std::string_view what, std::chrono::milliseconds limit = kEventLimit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!cond()) {
    if (std::chrono::steady_clock::now() > until) return neverCame(what, limit);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return ::testing::AssertionSuccess();
}

// ASSERT_TRUE(arrives(future, "the upgraded connection")); get() then returns at once.
template <class Future>
::testing::AssertionResult arrives(Future&& future, std::string_view what,
                                   std::chrono::milliseconds limit = kEventLimit) {
  if (future.wait_for(limit) == std::future_status::ready) return ::testing::AssertionSuccess();
  return neverCame(what, limit);
}

inline ::testing::AssertionResult arrives(std::latch& latch, std::string_view what,
                                          std::chrono::milliseconds limit = kEventLimit) {
  return waitFor([&] { return latch.try_wait(); }, what, limit);
}

// A condition variable wait with the limit: lk is held again on return.
template <class Pred>
::testing::AssertionResult arrivesUnder(std::condition_variable& cv, std::unique_lock<std::mutex>& lk, Pred pred,
                                        std::string_view what, std::chrono::milliseconds limit = kEventLimit) {
  if (cv.wait_for(lk, limit, pred)) return ::testing::AssertionSuccess();
  return neverCame(what, limit);
}

// For what cannot be left behind (a thread still using the test's locals,
// a std::async future whose destructor waits): the failure is printed and
// the binary exits here, rather than hang silently until ctest's time-out.
inline void stopOnHang(const ::testing::AssertionResult& r) {
  if (r) return;
  ADD_FAILURE() << r.message();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(1);
}

// The value of a std::async future.
template <class T>
T awaitAsync(std::future<T>& future, std::string_view what, std::chrono::milliseconds limit = kEventLimit) {
  stopOnHang(arrives(future, what, limit));
  return future.get();
}

// Joins t once `finished` (any sign it is done) holds.
template <class Finished>
void joinWhen(std::thread& t, Finished finished, std::string_view what, std::chrono::milliseconds limit = kEventLimit) {
  stopOnHang(waitFor(finished, what, limit));
  if (t.joinable()) t.join();
}

}  // namespace orbilune::testing
