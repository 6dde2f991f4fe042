#pragma once
// A scripted HTTP server on 127.0.0.1 inside the test process. It stands in
// for vendors and remote APIs and records every request it gets.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/harness/headers.h"

namespace orbilune::testing {

struct RecordedRequest {
  std::string method;
  std::string target;  // as sent: path and query
  std::string path;
  std::string query;  // without the "?"
  HeaderList headers;
  std::string body;
  std::optional<std::string> header(std::string_view name) const { return findHeader(headers, name); }
};

struct FakeReply {
  int status = 200;
  HeaderList headers;
  std::string body;
  std::chrono::milliseconds delay{0};  // before anything is sent
  // When not empty, the body is sent chunk by chunk (chunked encoding)
  // with chunkGap between them, after `body` when that is set.
  std::vector<std::string> chunks;
  std::chrono::milliseconds chunkGap{0};
};

FakeReply jsonReply(int status, std::string json);
// The reply after a pause; the server keeps serving others meanwhile.
FakeReply slowReply(std::chrono::milliseconds delay, FakeReply reply);
// A text/event-stream of events, each sent as its own chunk.
FakeReply sseReply(const std::vector<std::string>& events, std::chrono::milliseconds gap = {});

using FakeHandler = std::function<FakeReply(const RecordedRequest&)>;

class FakeHttpServer {
 public:
  // Listens at once on a port the kernel picks.
  FakeHttpServer();
  ~FakeHttpServer();
  FakeHttpServer(const FakeHttpServer&) = delete;
  FakeHttpServer& operator=(const FakeHttpServer&) = delete;

  // Exact method and path (query ignored); a later route replaces an earlier one.
  // Unrouted requests get 404 {"message":"no fake route"}.
  void route(std::string method, std::string path, FakeHandler handler);
  void route(std::string method, std::string path, FakeReply reply);

  uint16_t port() const;
  std::string baseUrl() const;  // "http://127.0.0.1:<port>"

  // Requests in arrival order, recorded before they are answered.
  std::vector<RecordedRequest> requests() const;
  // True once at least n requests have arrived.
  bool waitForRequests(std::size_t n, std::chrono::milliseconds timeout) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orbilune::testing
