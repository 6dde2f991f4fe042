#pragma once
// A WebSocket client for tests (Beast inside the .cpp): connect with or
// without an Origin, send and receive text frames with a deadline, and see
// how the server closed the connection.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tests/harness/headers.h"

namespace orbilune::testing {

struct WsConnectOptions {
  std::optional<std::string> origin;  // no Origin header when unset
  HeaderList headers;                 // more request headers
  std::string host;                   // the Host header; empty: 127.0.0.1:<port>
  std::chrono::milliseconds timeout{std::chrono::seconds(5)};  // connect and handshake
};

class WsTestClient {
 public:
  WsTestClient();
  ~WsTestClient();
  WsTestClient(const WsTestClient&) = delete;
  WsTestClient& operator=(const WsTestClient&) = delete;

  // Connects to 127.0.0.1:port and upgrades; a refused upgrade fails with
  // the server's status, which handshakeStatus() keeps.
  ::testing::AssertionResult connect(uint16_t port, std::string_view target = "/ws",
                                     const WsConnectOptions& options = {});
  // 101 once upgraded; the status of a refused upgrade; 0 without an answer.
  int handshakeStatus() const;
  std::string handshakeBody() const;

  bool sendText(std::string_view text, std::chrono::milliseconds deadline = std::chrono::seconds(5));
  // The next text frame, in arrival order; nullopt at the deadline or once
  // the connection ended with nothing left to read.
  std::optional<std::string> receiveText(std::chrono::milliseconds deadline = std::chrono::seconds(5));

  // True once the connection has ended, by a close frame or a drop.
  bool waitClosed(std::chrono::milliseconds deadline = std::chrono::seconds(5));
  // The code of the server's close frame; nullopt while open or after a drop.
  std::optional<uint16_t> closeCode() const;
  std::string closeReason() const;

  // Sends a close frame and waits (up to the deadline) for the server's.
  void close(uint16_t code = 1000, std::chrono::milliseconds deadline = std::chrono::seconds(5));

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orbilune::testing
