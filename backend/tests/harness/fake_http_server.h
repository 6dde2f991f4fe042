#pragma once
// A scripted HTTP server on 127.0.0.1 inside the test process. It stands in
// for vendors and remote APIs and records every request it gets. Connections
// are served on a small thread pool, and held replies wait without taking a
// thread, so one request that waits never stalls the others.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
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

// Holds replies until the test opens it (a latch), or until `releaseAt`
// requests have arrived at it (a barrier; 0: only open() releases). Once
// open it stays open. Open it before the server that uses it goes away.
class ReplyGate {
 public:
  explicit ReplyGate(std::size_t releaseAt = 0);
  ReplyGate(const ReplyGate&) = delete;
  ReplyGate& operator=(const ReplyGate&) = delete;

  void open();
  bool isOpen() const;
  // Requests that have reached the gate so far, released or not.
  std::size_t arrived() const;
  // True once at least n requests have reached the gate.
  bool waitForArrivals(std::size_t n, std::chrono::milliseconds timeout) const;

  // The server's side: release runs once the gate is open (at once when it
  // already is), on whichever thread opens it.
  void arrive(std::function<void()> release);

 private:
  const std::size_t releaseAt_;
  mutable std::mutex mu_;  // guards open_, arrived_, waiting_
  mutable std::condition_variable arrivedCv_;
  bool open_ = false;
  std::size_t arrived_ = 0;
  std::vector<std::function<void()>> waiting_;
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
  // When set, nothing is sent until the gate opens. A client that hangs up
  // meanwhile is counted (hangUps) and its connection closed.
  std::shared_ptr<ReplyGate> gate;
  // When set, the connection is closed after this many bytes of `body`,
  // although the header announced all of it.
  std::optional<std::size_t> dropAfter;
  std::string reason;  // empty: the standard one for status
};

FakeReply jsonReply(int status, std::string json);
// The reply after a pause; the server keeps serving others meanwhile.
FakeReply slowReply(std::chrono::milliseconds delay, FakeReply reply);
// A text/event-stream of events, each sent as its own chunk.
FakeReply sseReply(const std::vector<std::string>& events, std::chrono::milliseconds gap = {});
// The reply once gate opens.
FakeReply heldReply(std::shared_ptr<ReplyGate> gate, FakeReply reply);
// The reply cut off after `bytes` bytes of its body.
FakeReply droppedReply(std::size_t bytes, FakeReply reply);
// body gzip-compressed, with Content-Encoding: gzip.
FakeReply gzipReply(int status, std::string_view body, std::string contentType = "application/json");

// Bytes built with libarchive, for replies and fixtures.
std::string gzipBytes(std::string_view data);
struct ArchiveEntry {
  std::string path;     // inside the archive; a trailing "/" makes a directory
  std::string content;  // unused for directories
  int mode = 0644;
};
std::string tarGzBytes(const std::vector<ArchiveEntry>& entries);

// How the server's write of one reply went.
struct ReplyOutcome {
  std::string path;
  std::size_t bodyBytes = 0;  // the reply's body size
  std::size_t bodySent = 0;   // body bytes the socket accepted
  bool complete = false;      // the whole reply was written
  std::string error;          // why the write stopped, when it did
};

using FakeHandler = std::function<FakeReply(const RecordedRequest&)>;

class FakeHttpServer {
 public:
  // Listens at once on a port the kernel picks, served by `threads` threads.
  explicit FakeHttpServer(int threads = 4);
  ~FakeHttpServer();
  FakeHttpServer(const FakeHttpServer&) = delete;
  FakeHttpServer& operator=(const FakeHttpServer&) = delete;

  // Exact method and path (query ignored); a later route replaces an earlier
  // one. Method "*" matches any method.
  void route(std::string method, std::string path, FakeHandler handler);
  void route(std::string method, std::string path, FakeReply reply);
  // Paths that start with prefix, when no exact route matches; the longest
  // prefix wins.
  void routePrefix(std::string method, std::string prefix, FakeHandler handler);
  void routePrefix(std::string method, std::string prefix, FakeReply reply);
  // Unrouted requests get 404 {"message":"no fake route"}.

  uint16_t port() const;
  std::string baseUrl() const;  // "http://127.0.0.1:<port>"

  // Requests in arrival order, recorded before they are answered.
  std::vector<RecordedRequest> requests() const;
  // True once at least n requests have arrived.
  bool waitForRequests(std::size_t n, std::chrono::milliseconds timeout) const;

  // Connections whose client hung up while their reply was held at a gate.
  std::size_t hangUps() const;
  bool waitForHangUps(std::size_t n, std::chrono::milliseconds timeout) const;

  // Replies whose write has ended (complete or not), in that order.
  std::vector<ReplyOutcome> outcomes() const;
  bool waitForOutcomes(std::size_t n, std::chrono::milliseconds timeout) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orbilune::testing
