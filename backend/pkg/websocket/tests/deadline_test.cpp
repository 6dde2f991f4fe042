#include "pkg/websocket/client_connection.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include <chrono>

namespace orbilune::websocket {
namespace {

using namespace std::chrono_literals;
using Clock = Deadline::Clock;

// The watch relies on one invariant: the timer never waits past the limit,
// so a stuck peer is dropped on time however often the limit moved.
TEST(Deadline, TheTimerNeverWaitsPastTheLimitAndMovesOnlyWhenItComesNearer) {
  boost::asio::io_context io;
  Deadline d(io.get_executor());
  EXPECT_FALSE(d.passed());
  EXPECT_EQ(d.timer().expiry(), Clock::time_point::max());

  const auto near = Clock::now() + 10s;
  d.set(near);
  EXPECT_EQ(d.timer().expiry(), near);

  // Later: only the limit moves; the early wake re-arms to it.
  d.set(near + 10s);
  EXPECT_EQ(d.timer().expiry(), near);
  EXPECT_FALSE(d.passed());
  d.rearm();
  EXPECT_EQ(d.timer().expiry(), near + 10s);

  // Nearer: the timer follows at once.
  d.set(near - 5s);
  EXPECT_EQ(d.timer().expiry(), near - 5s);

  d.lift();
  EXPECT_FALSE(d.passed());
  d.rearm();
  EXPECT_EQ(d.timer().expiry(), Clock::time_point::max());

  d.set(Clock::now() - 1ms);
  EXPECT_TRUE(d.passed());
  EXPECT_LE(d.timer().expiry(), Clock::now());
}

}  // namespace
}  // namespace orbilune::websocket
