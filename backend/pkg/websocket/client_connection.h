#pragma once
// The Beast side of a hub client: the WebSocket stream and its timers, all
// touched only on the connection's strand. This header brings in Beast; only
// client.cpp and upgrade.cpp include it.

#include <chrono>
#include <memory>

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>

namespace orbilune::websocket {

struct ClientConnection {
  // slot: the connection's place in the HTTP server's budget, given back
  // when the connection ends.
  ClientConnection(boost::beast::tcp_stream stream, std::shared_ptr<void> slot)
      : ws(std::move(stream)),
        slot(std::move(slot)),
        wake(ws.get_executor(), std::chrono::steady_clock::time_point::max()),
        readDeadline(ws.get_executor(), std::chrono::steady_clock::time_point::max()),
        writeDeadline(ws.get_executor(), std::chrono::steady_clock::time_point::max()) {}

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
  boost::asio::steady_timer readDeadline;
  boost::asio::steady_timer writeDeadline;  // at max while no write runs
  bool dropped = false;
};

}  // namespace orbilune::websocket
