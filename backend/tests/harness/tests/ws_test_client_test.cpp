/*
 * Tests the WebSocket client against a small Beast server that runs on its own thread in the same
 * process. Each accepted connection becomes a coroutine that reads the upgrade request, refuses it
 * or greets, then echoes until the peer leaves or says "bye". The greeting lets a test see which
 * Origin the client really sent, and the special texts and origins let it provoke a chosen close
 * code or refusal.
 */
#include "tests/harness/ws_test_client.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace orbilune::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

// A Beast echo on 127.0.0.1: it greets with the request's Origin, echoes
// text, closes with 4001 "done" on "bye", and refuses one Origin with 403.
class EchoServer {
 public:
  // Port 0 lets the system pick a free one. The acceptor already listens when the constructor
  // returns, so a test may connect at once with port().
  EchoServer() : acceptor_(ioc_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    asio::co_spawn(ioc_, accept(), asio::detached);
    // The accept coroutine is spawned before the thread starts, so run() finds work and does not
    // return at once.
    thread_ = std::thread([this] { ioc_.run(); });
  }
  ~EchoServer() {
    // stop() makes run() return even with sessions still waiting; the join must follow before the
    // members that the thread uses are destroyed.
    ioc_.stop();
    thread_.join();
  }
  uint16_t port() const { return acceptor_.local_endpoint().port(); }

 private:
  asio::awaitable<void> accept() {
    for (;;) {
      auto [ec, socket] = co_await acceptor_.async_accept(asio::as_tuple(asio::use_awaitable));
      if (ec) co_return;
      asio::co_spawn(ioc_, session(std::move(socket)), asio::detached);
    }
  }

  // Static, with the socket moved in: a session owns its connection and shares nothing with the
  // server object.
  static asio::awaitable<void> session(tcp::socket socket) {
    try {
      beast::tcp_stream stream(std::move(socket));
      beast::flat_buffer buffer;
      http::request<http::string_body> req;
      // The request is read by hand so that its Origin can be judged before upgrading. Its bytes
      // are then gone from the stream, which is why async_accept below is given req.
      co_await http::async_read(stream, buffer, req, asio::use_awaitable);
      const std::string origin(req[http::field::origin]);
      if (origin == "http://evil.example") {
        http::response<http::string_body> res{http::status::forbidden, req.version()};
        res.body() = R"({"message":"Forbidden"})";
        // Sets Content-Length, so the client knows where the refusal's body ends.
        res.prepare_payload();
        co_await http::async_write(stream, res, asio::use_awaitable);
        co_return;
      }
      websocket::stream<beast::tcp_stream> ws(std::move(stream));
      co_await ws.async_accept(req, asio::use_awaitable);
      ws.text(true);
      // A dash stands for a missing Origin, which keeps the greeting distinct from a header that
      // was sent.
      const std::string hello = "origin:" + (origin.empty() ? std::string("-") : origin);
      co_await ws.async_write(asio::buffer(hello), asio::use_awaitable);
      for (;;) {
        beast::flat_buffer frame;
        co_await ws.async_read(frame, asio::use_awaitable);
        const std::string text = beast::buffers_to_string(frame.data());
        if (text == "bye") {
          // Codes from 4000 to 4999 are left to applications by the WebSocket protocol, so 4001
          // cannot be mistaken for a standard close.
          co_await ws.async_close(websocket::close_reason(static_cast<websocket::close_code>(4001), "done"), asio::use_awaitable);
          co_return;
        }
        co_await ws.async_write(asio::buffer(text), asio::use_awaitable);
      }
    } catch (const std::exception&) {
      // The client went away.
    }
  }

  // The context comes first because the acceptor is built on it and must be destroyed before it.
  asio::io_context ioc_;
  tcp::acceptor acceptor_;
  std::thread thread_;
};

TEST(WsTestClient, TalksToABeastEchoAndSeesItsCloseCode) {
  EchoServer echo;
  WsTestClient ws;
  ASSERT_TRUE(ws.connect(echo.port(), "/ws"));
  EXPECT_EQ(ws.handshakeStatus(), 101);
  EXPECT_EQ(ws.receiveText(), "origin:-");

  // The deadline passes without a frame, and the connection stays usable.
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(ws.receiveText(200ms), std::nullopt);
  EXPECT_GE(std::chrono::steady_clock::now() - before, 200ms);
  EXPECT_FALSE(ws.waitClosed(0ms));

  // The empty text comes last to show that an empty frame is returned as "", not as the nullopt of
  // a passed deadline.
  for (const std::string text : {"hello", "{\"type\":\"chat\",\"content\":\"你好\"}", ""}) {
    ASSERT_TRUE(ws.sendText(text));
    EXPECT_EQ(ws.receiveText(), text);
  }
  EXPECT_EQ(ws.closeCode(), std::nullopt);

  ASSERT_TRUE(ws.sendText("bye"));
  ASSERT_TRUE(ws.waitClosed());
  EXPECT_EQ(ws.closeCode(), 4001);
  EXPECT_EQ(ws.closeReason(), "done");
  EXPECT_EQ(ws.receiveText(100ms), std::nullopt);
  // A send on an ended connection returns false instead of waiting for its deadline.
  EXPECT_FALSE(ws.sendText("after the end"));
}

TEST(WsTestClient, SendsTheOriginItIsGivenAndReportsARefusal) {
  EchoServer echo;
  {
    WsTestClient ws;
    ASSERT_TRUE(ws.connect(echo.port(), "/ws", {.origin = "http://localhost:5173"}));
    EXPECT_EQ(ws.receiveText(), "origin:http://localhost:5173");
    ws.close();
    EXPECT_EQ(ws.closeCode(), 1000);  // the echo answers our close with the same code
  }
  {
    WsTestClient ws;
    const auto refused = ws.connect(echo.port(), "/ws", {.origin = "http://evil.example"});
    EXPECT_FALSE(refused);
    EXPECT_EQ(ws.handshakeStatus(), 403);
    EXPECT_EQ(ws.handshakeBody(), R"({"message":"Forbidden"})");
    // The assertion's own message names the status, so a failing ASSERT_TRUE on connect tells why.
    EXPECT_NE(std::string(refused.message()).find("403"), std::string::npos) << refused.message();
  }
}

}  // namespace
}  // namespace orbilune::testing
