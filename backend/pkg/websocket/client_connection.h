#pragma once
// The Beast side of a hub client: the WebSocket stream and its timers, all
// touched only on the connection's strand. This header brings in Beast; only
// client.cpp and upgrade.cpp include it.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "pkg/platform/logger.h"

namespace orbilune::websocket {

// A time limit watched by a timer that moves only when the limit comes
// nearer: a limit pushed later or lifted (as each frame's write does) costs
// no timer operation, and the watch, woken at the old time, waits on.
class Deadline {
 public:
  using Clock = std::chrono::steady_clock;
  explicit Deadline(const boost::asio::any_io_executor& executor) : timer_(executor, Clock::time_point::max()) {}

  void set(Clock::time_point at) {
    at_ = at;
    if (at < timer_.expiry()) timer_.expires_at(at);
  }
  void setAfter(Clock::duration d) { set(Clock::now() + d); }
  void lift() { at_ = Clock::time_point::max(); }
  bool passed() const { return at_ <= Clock::now(); }
  // After a wake that was early: wait for the limit as it stands now.
  void rearm() { timer_.expires_at(at_); }
  void cancel() { timer_.cancel(); }
  boost::asio::steady_timer& timer() { return timer_; }

 private:
  boost::asio::steady_timer timer_;
  Clock::time_point at_ = Clock::time_point::max();
};

struct ClientConnection {
  // slot: the connection's place in the HTTP server's budget, given back
  // when the connection ends.
  ClientConnection(boost::beast::tcp_stream stream, std::shared_ptr<void> slot)
      : ws(std::move(stream)),
        slot(std::move(slot)),
        wake(ws.get_executor(), std::chrono::steady_clock::time_point::max()),
        readDeadline(ws.get_executor()),
        writeDeadline(ws.get_executor()) {}

  // Ends the connection: both loops and the deadline watches see it.
  void drop() {
    dropped = true;
    boost::system::error_code ec;
    auto& socket = boost::beast::get_lowest_layer(ws).socket();
    socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
    socket.close(ec);
    wake.cancel();
    readDeadline.cancel();
    writeDeadline.cancel();
    slot.reset();
  }

  boost::beast::websocket::stream<boost::beast::tcp_stream> ws;
  std::shared_ptr<void> slot;
  // The write loop sleeps on it until the next ping; a queued frame or the
  // queue's close cancels the wait.
  boost::asio::steady_timer wake;
  Deadline readDeadline;
  Deadline writeDeadline;  // lifted while no write runs
  bool dropped = false;
  platform::Logger log;
  // The write loop waits on wake with nothing in hand: a wake-up may send
  // the queued frames itself (Client::writeDirect).
  bool writerIdle = false;
  // A ping or close came in, which Beast answers with a write of its own:
  // from then on every frame goes through Beast, which orders its writes.
  bool directOff = false;
  // Frames writeDirect took but left to the write loop, oldest first; the
  // loop sends them before the queue's.
  std::vector<std::shared_ptr<const std::string>> taken;
};

}  // namespace orbilune::websocket
