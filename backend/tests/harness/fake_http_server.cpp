/*
 * Runs a scripted HTTP server on a loopback port with Beast coroutines, and builds the replies,
 * gzip bytes and tarballs that tests serve from it. An accept loop starts a session for each
 * connection; the session reads a request, records it, takes a reply from the best matching route,
 * waits at the reply's gate and delay, writes it and records the outcome. Tests look at the
 * records from their own threads, so routes and records each have a mutex, and one condition
 * variable announces new records. Route handlers run with neither mutex held.
 */
#include "tests/harness/fake_http_server.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <archive.h>
#include <archive_entry.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <iostream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace orbilune::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

FakeReply jsonReply(int status, std::string json) {
  FakeReply r;
  r.status = status;
  r.headers = {{"Content-Type", "application/json"}};
  r.body = std::move(json);
  return r;
}

FakeReply slowReply(std::chrono::milliseconds delay, FakeReply reply) {
  reply.delay = delay;
  return reply;
}

// Each event is a chunk of its own: "a" goes out as "data: a" and a blank line. With no events
// there are no chunks, and writeReply falls back to its Content-Length form.
FakeReply sseReply(const std::vector<std::string>& events, std::chrono::milliseconds gap) {
  FakeReply r;
  r.headers = {{"Content-Type", "text/event-stream"}, {"Cache-Control", "no-cache"}};
  for (const auto& e : events) r.chunks.push_back("data: " + e + "\n\n");
  r.chunkGap = gap;
  return r;
}

FakeReply heldReply(std::shared_ptr<ReplyGate> gate, FakeReply reply) {
  reply.gate = std::move(gate);
  return reply;
}

// writeReply announces the full length and then cuts the body: with 4 on a 10-byte body the client
// is promised 10 bytes, gets 4 and loses the connection. A count of 10 or more cuts nothing, and a
// reply with chunks ignores it.
FakeReply droppedReply(std::size_t bytes, FakeReply reply) {
  reply.dropAfter = bytes;
  return reply;
}

FakeReply gzipReply(int status, std::string_view body, std::string contentType) {
  FakeReply r;
  r.status = status;
  r.headers = {{"Content-Type", std::move(contentType)}, {"Content-Encoding", "gzip"}};
  r.body = gzipBytes(body);
  return r;
}

namespace {

la_ssize_t appendToString(struct archive*, void* out, const void* data, size_t n) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(data), n);
  return static_cast<la_ssize_t>(n);
}

// One libarchive writer into a string, with the given format and gzip.
class ArchiveWriter {
 public:
  explicit ArchiveWriter(int (*setFormat)(struct archive*)) : a_(archive_write_new()) {
    // A last block of one byte turns off the padding of the final block, so the output ends where
    // the gzip stream does.
    if (!a_ || setFormat(a_) != ARCHIVE_OK || archive_write_add_filter_gzip(a_) != ARCHIVE_OK ||
        archive_write_set_bytes_in_last_block(a_, 1) != ARCHIVE_OK ||
        archive_write_open(a_, &out_, nullptr, &appendToString, nullptr) != ARCHIVE_OK) {
      throw std::runtime_error(std::string("archive writer: ") + (a_ ? archive_error_string(a_) : "no memory"));
    }
  }
  // Freeing an archive that is still open closes it first, which may append to out_; members
  // outlive this body, so out_ is still there.
  ~ArchiveWriter() { archive_write_free(a_); }
  ArchiveWriter(const ArchiveWriter&) = delete;
  ArchiveWriter& operator=(const ArchiveWriter&) = delete;

  void add(const std::string& path, std::string_view content, int mode, bool directory) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, path.c_str());
    archive_entry_set_filetype(e, directory ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(e, static_cast<mode_t>(directory ? 0755 : mode));
    // The size has to be set before the header is written, because the tar header carries it.
    // Directories get mode 0755 and no data, whatever the caller passed.
    archive_entry_set_size(e, directory ? 0 : static_cast<la_int64_t>(content.size()));
    archive_entry_set_mtime(e, 1700000000, 0);
    const bool ok = archive_write_header(a_, e) == ARCHIVE_OK &&
                    (directory || content.empty() ||
                     archive_write_data(a_, content.data(), content.size()) == static_cast<la_ssize_t>(content.size()));
    archive_entry_free(e);
    if (!ok) throw std::runtime_error(std::string("archive entry ") + path + ": " + archive_error_string(a_));
  }

  std::string finish() {
    // Closing writes the format's trailer and the end of the gzip stream, so out_ is complete only
    // afterwards. The writer is spent once out_ has been moved away.
    if (archive_write_close(a_) != ARCHIVE_OK) throw std::runtime_error(archive_error_string(a_));
    return std::move(out_);
  }

 private:
  struct archive* a_;
  std::string out_;
};

}  // namespace

std::string gzipBytes(std::string_view data) {
  // The raw format stores the entry's bytes with no header around them, so the result is a plain
  // gzip stream and the entry's name is not in it.
  ArchiveWriter w(&archive_write_set_format_raw);
  w.add("data", data, 0644, false);
  return w.finish();
}

std::string tarGzBytes(const std::vector<ArchiveEntry>& entries) {
  ArchiveWriter w(&archive_write_set_format_pax_restricted);
  for (const auto& e : entries) {
    const bool directory = !e.path.empty() && e.path.back() == '/';
    w.add(e.path, e.content, e.mode, directory);
  }
  return w.finish();
}

ReplyGate::ReplyGate(std::size_t releaseAt) : releaseAt_(releaseAt) {}

// The callbacks are taken out under the lock and run after it, so one that calls back into the
// gate does not deadlock. A second open finds the list empty.
void ReplyGate::open() {
  std::vector<std::function<void()>> release;
  {
    std::lock_guard lk(mu_);
    open_ = true;
    release.swap(waiting_);
  }
  for (auto& r : release) r();
}

bool ReplyGate::isOpen() const {
  std::lock_guard lk(mu_);
  return open_;
}

std::size_t ReplyGate::arrived() const {
  std::lock_guard lk(mu_);
  return arrived_;
}

bool ReplyGate::waitForArrivals(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lk(mu_);
  return arrivedCv_.wait_for(lk, timeout, [&] { return arrived_ >= n; });
}

// With releaseAt_ 3, the first two arrivals are stored, and the third is stored too and then opens
// the gate, which releases all three. With 0 the gate waits for a call of open(). Arrivals at an
// open gate are counted and released at once.
void ReplyGate::arrive(std::function<void()> release) {
  bool already = false;
  bool lastOfBarrier = false;
  {
    std::lock_guard lk(mu_);
    ++arrived_;
    // Checking open_ and storing the callback under one lock keeps open() from running between the
    // two and leaving this callback behind.
    already = open_;
    if (!already) {
      waiting_.push_back(std::move(release));
      lastOfBarrier = releaseAt_ > 0 && arrived_ >= releaseAt_;
    }
  }
  arrivedCv_.notify_all();
  if (already) {
    release();
  } else if (lastOfBarrier) {
    open();
  }
}

struct FakeHttpServer::Impl {
  struct Route {
    std::string method;
    std::string path;
    // Shared, so a lookup does not copy what the handler holds (a large reply).
    std::shared_ptr<const FakeHandler> handler;
  };
  mutable std::mutex routesMu;  // guards exact, prefixes
  std::vector<Route> exact;
  std::vector<Route> prefixes;

  mutable std::mutex requestsMu;  // guards requests, outcomes, hangUps
  // Signalled for outcomes and hang-ups as well, so each waiter rechecks its own count.
  mutable std::condition_variable requestArrived;
  std::vector<RecordedRequest> requests;
  std::vector<ReplyOutcome> outcomes;
  std::size_t hangUps = 0;

  // Set by the constructor before the io threads start and only read after that, so it needs no
  // lock.
  uint16_t port = 0;
  // Last, so that the coroutines it holds go before the state they use.
  asio::io_context ioc;
  std::vector<std::thread> threads;

  static bool methodMatches(const Route& r, const std::string& method) {
    return r.method == "*" || r.method == method;
  }

  // Routing the same method and path again replaces the handler, so a test can change an answer
  // midway. A request that already holds the old handler finishes with it.
  static void put(std::vector<Route>& routes, Route r) {
    for (auto& existing : routes) {
      if (existing.method == r.method && existing.path == r.path) {
        existing.handler = std::move(r.handler);
        return;
      }
    }
    routes.push_back(std::move(r));
  }

  // An exact path beats any prefix, even when the exact route is for "*" and the prefix names the
  // method. Among prefixes the longest wins: "/v1/chat" beats "/v1" for "/v1/chat/x". Prefixes are
  // compared as plain text, so "/v1" also matches "/v10". Null when nothing fits.
  std::shared_ptr<const FakeHandler> find(const RecordedRequest& rec) const {
    std::lock_guard lk(routesMu);
    const Route* best = nullptr;
    for (const auto& r : exact) {
      // A route for this very method beats a "*" one.
      if (r.path == rec.path && methodMatches(r, rec.method) && (!best || best->method == "*")) best = &r;
    }
    if (best) return best->handler;
    for (const auto& r : prefixes) {
      if (!methodMatches(r, rec.method) || !rec.path.starts_with(r.path)) continue;
      if (!best || r.path.size() > best->path.size()) best = &r;
    }
    return best ? best->handler : nullptr;
  }

  FakeReply answer(const RecordedRequest& rec) {
    const auto h = find(rec);
    if (!h) return jsonReply(404, R"({"message":"no fake route"})");
    return (*h)(rec);
  }

  void record(const RecordedRequest& rec) {
    {
      std::lock_guard lk(requestsMu);
      requests.push_back(rec);
    }
    requestArrived.notify_all();
  }

  void recordOutcome(ReplyOutcome out) {
    {
      std::lock_guard lk(requestsMu);
      outcomes.push_back(std::move(out));
    }
    requestArrived.notify_all();
  }

  asio::awaitable<void> pause(std::chrono::milliseconds d) {
    if (d.count() <= 0) co_return;
    // A timer rather than a sleep leaves the io thread free for other sessions.
    asio::steady_timer t(co_await asio::this_coro::executor, d);
    co_await t.async_wait(asio::use_awaitable);
  }

  // Watches a held connection for its client going: an end of stream or a
  // reset cancels the wait's timer. The peek never blocks: a wake-up with
  // nothing to read (a readiness the reactor saw before the request was
  // read, say) watches on. A blocking peek there would hold the strand, and
  // with it the gate's release, until the client gave up.
  struct HangUpWatch : std::enable_shared_from_this<HangUpWatch> {
    HangUpWatch(tcp::socket& s, std::shared_ptr<asio::steady_timer> t) : socket(s), timer(std::move(t)) {}
    tcp::socket& socket;
    std::shared_ptr<asio::steady_timer> timer;
    bool over = false;  // the wait has ended: the socket may be gone
    bool hungUp = false;

    // The handler holds a shared pointer to the watch, so the watch outlives the wait. Binding it
    // to the timer's executor runs it on the session's strand, so the two flags need no lock.
    void arm() {
      socket.async_wait(tcp::socket::wait_read, asio::bind_executor(timer->get_executor(),
                                                                    [self = shared_from_this()](const beast::error_code& ec) {
                                                                      self->woke(ec);
                                                                    }));
    }
    void woke(const beast::error_code& ec) {
      // This test comes before any use of the socket: a wake-up already queued can run after the
      // session has ended.
      if (ec || over) return;
      char byte = 0;
      const ssize_t n = ::recv(socket.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return arm();
      // Zero is the client's end of stream, so a client that only shuts down its sending side
      // counts as gone too. Other errors, such as a reset, count the same.
      if (n <= 0) {
        hungUp = true;
        timer->cancel();
      }
      // Bytes: the client's next request, read once this reply is written.
    }
  };

  // Waits without a thread: the gate cancels a timer that never expires.
  // The session runs on a strand, so the cancel cannot overtake the wait.
  // Meanwhile the socket is watched: a client that closes or resets ends
  // the wait too. False when it did.
  asio::awaitable<bool> waitAt(ReplyGate& gate, tcp::socket& socket) {
    const auto strand = co_await asio::this_coro::executor;
    auto timer = std::make_shared<asio::steady_timer>(strand, asio::steady_timer::time_point::max());
    std::weak_ptr<asio::steady_timer> weak = timer;
    // The gate may open on a test's thread, so the cancel is posted to the strand instead of
    // touching the timer there. If the gate is already open, the cancel is posted from here and
    // runs once this coroutine has suspended below. The weak pointer turns a release after the
    // client left into nothing.
    gate.arrive([weak] {
      if (auto t = weak.lock()) asio::post(t->get_executor(), [t] { t->cancel(); });
    });
    auto watch = std::make_shared<HangUpWatch>(socket, timer);
    watch->arm();
    // Cancellation is how this wait ends, so as_tuple takes it as a value instead of an exception.
    co_await timer->async_wait(asio::as_tuple(asio::use_awaitable));
    // Set before the cancel, so that the watch's last wake-up neither reads the socket nor arms
    // again.
    watch->over = true;
    beast::error_code ec;
    socket.cancel(ec);
    if (watch->hungUp) {
      {
        std::lock_guard lk(requestsMu);
        ++hangUps;
      }
      requestArrived.notify_all();
    }
    co_return !watch->hungUp;
  }

  // Adds to sent after each finished slice, so the count survives a write that throws, without the
  // bytes of the failed slice. A body of 150000 bytes goes out as 65536, 65536 and 18928.
  static asio::awaitable<void> writeSlices(beast::tcp_stream& stream, std::string_view data, std::size_t& sent) {
    constexpr std::size_t kSlice = 64 * 1024;
    std::size_t done = 0;
    while (done < data.size()) {
      const std::size_t n = std::min(kSlice, data.size() - done);
      co_await asio::async_write(stream, asio::buffer(data.data() + done, n), asio::use_awaitable);
      done += n;
      sent += n;
    }
  }

  // Writes reply; false when the connection must close afterwards.
  asio::awaitable<bool> writeReply(beast::tcp_stream& stream, const FakeReply& reply, unsigned version,
                                   bool keepAlive, ReplyOutcome& out) {
    if (reply.chunks.empty()) {
      // The message is typed with an empty body so that Beast writes just the header; the body is
      // then sent by hand, where it can be counted and cut short.
      http::response<http::empty_body> res{static_cast<http::status>(reply.status), version};
      if (!reply.reason.empty()) res.reason(reply.reason);
      for (const auto& [k, v] : reply.headers) res.insert(k, v);
      res.keep_alive(keepAlive && !reply.dropAfter);
      res.content_length(reply.body.size());
      http::response_serializer<http::empty_body> sr{res};
      co_await http::async_write_header(stream, sr, asio::use_awaitable);
      const std::string_view body(reply.body);
      co_await writeSlices(stream, body.substr(0, reply.dropAfter.value_or(body.size())), out.bodySent);
      if (reply.dropAfter && *reply.dropAfter < body.size()) {
        beast::error_code ec;
        stream.socket().shutdown(tcp::socket::shutdown_both, ec);
        stream.socket().close(ec);
        out.error = "dropped by the reply";
        co_return false;
      }
    } else {
      http::response<http::empty_body> res{static_cast<http::status>(reply.status), version};
      if (!reply.reason.empty()) res.reason(reply.reason);
      for (const auto& [k, v] : reply.headers) res.insert(k, v);
      res.keep_alive(keepAlive);
      res.chunked(true);
      http::response_serializer<http::empty_body> sr{res};
      co_await http::async_write_header(stream, sr, asio::use_awaitable);
      if (!reply.body.empty()) {
        co_await asio::async_write(stream, http::make_chunk(asio::buffer(reply.body)), asio::use_awaitable);
        out.bodySent += reply.body.size();
      }
      for (std::size_t i = 0; i < reply.chunks.size(); ++i) {
        // The gap falls between chunks: three chunks 50 ms apart take 100 ms.
        if (i > 0) co_await pause(reply.chunkGap);
        co_await asio::async_write(stream, http::make_chunk(asio::buffer(reply.chunks[i])), asio::use_awaitable);
        out.bodySent += reply.chunks[i].size();
      }
      co_await asio::async_write(stream, http::make_chunk_last(), asio::use_awaitable);
    }
    out.complete = true;
    co_return keepAlive;
  }

  asio::awaitable<void> session(tcp::socket socket) {
    beast::tcp_stream stream(std::move(socket));
    // Kept across requests, because one read may already take in the start of the next request.
    beast::flat_buffer buffer;
    try {
      for (;;) {
        http::request_parser<http::string_body> parser;
        parser.body_limit(boost::none);
        // Throws when the client closes between requests; the outer catch then ends the session
        // quietly.
        co_await http::async_read(stream, buffer, parser, asio::use_awaitable);
        const auto& req = parser.get();

        RecordedRequest rec;
        rec.method = std::string(req.method_string());
        rec.target = std::string(req.target());
        const auto q = rec.target.find('?');
        rec.path = rec.target.substr(0, q);
        if (q != std::string::npos) rec.query = rec.target.substr(q + 1);
        for (const auto& f : req) rec.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
        rec.body = req.body();
        // Recorded before the handler and the gate, so waitForRequests sees a request whose reply
        // is still held.
        record(rec);

        FakeReply reply;
        try {
          reply = answer(rec);
        } catch (const std::exception& e) {
          reply = jsonReply(500, R"({"message":"fake handler threw"})");
          std::cerr << "FakeHttpServer handler threw: " << e.what() << "\n";
        }
        if (reply.gate) {
          // A hang-up here is counted in hangUps and leaves no outcome.
          const bool stayed = co_await waitAt(*reply.gate, stream.socket());
          if (!stayed) break;  // the client hung up: nothing to answer
        }
        co_await pause(reply.delay);

        ReplyOutcome out;
        out.path = rec.path;
        out.bodyBytes = reply.body.size();
        for (const auto& c : reply.chunks) out.bodyBytes += c.size();
        bool again = false;
        try {
          again = co_await writeReply(stream, reply, req.version(), req.keep_alive(), out);
        } catch (const std::exception& e) {
          out.error = e.what();
          recordOutcome(std::move(out));
          throw;
        }
        recordOutcome(std::move(out));
        if (!again) break;
      }
      beast::error_code ec;
      // Tells the client that no more replies follow; the socket closes when stream goes out of
      // scope. The error code form ignores a socket that a dropped reply has already closed.
      stream.socket().shutdown(tcp::socket::shutdown_send, ec);
    } catch (const std::exception&) {
      // The client went away; nothing to answer.
    }
  }

  asio::awaitable<void> acceptLoop(tcp::acceptor acceptor) {
    for (;;) {
      auto [ec, socket] = co_await acceptor.async_accept(asio::as_tuple(asio::use_awaitable));
      if (ec) {
        if (ec == asio::error::operation_aborted) co_return;
        continue;
      }
      // The strand keeps a session's coroutine, timer and hang-up watch from running at the same
      // time on different io threads.
      asio::co_spawn(asio::make_strand(ioc), session(std::move(socket)), asio::detached);
    }
  }
};

// Port 0 lets the kernel pick a free port, which is read before the acceptor moves into the loop.
// The acceptor already listens, so clients can connect as soon as the constructor returns. The
// loop is spawned before the threads start, so that run() finds work and does not return at once.
FakeHttpServer::FakeHttpServer(int threads) : impl_(std::make_unique<Impl>()) {
  tcp::acceptor acceptor(impl_->ioc, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  impl_->port = acceptor.local_endpoint().port();
  asio::co_spawn(impl_->ioc, impl_->acceptLoop(std::move(acceptor)), asio::detached);
  for (int i = 0; i < std::max(threads, 1); ++i) impl_->threads.emplace_back([this] { impl_->ioc.run(); });
}

// Stops without draining: sessions and held replies are abandoned where they are suspended. A
// handler that is running must return first, since the join waits for its thread, and the threads
// must end before impl_ goes.
FakeHttpServer::~FakeHttpServer() {
  impl_->ioc.stop();
  for (auto& t : impl_->threads) t.join();
}

void FakeHttpServer::route(std::string method, std::string path, FakeHandler handler) {
  std::lock_guard lk(impl_->routesMu);
  Impl::put(impl_->exact, {std::move(method), std::move(path), std::make_shared<const FakeHandler>(std::move(handler))});
}

void FakeHttpServer::route(std::string method, std::string path, FakeReply reply) {
  // Each request gets a copy of the reply, but the gate in it is a shared pointer, so all requests
  // on the route meet at the same gate.
  route(std::move(method), std::move(path), [reply = std::move(reply)](const RecordedRequest&) { return reply; });
}

void FakeHttpServer::routePrefix(std::string method, std::string prefix, FakeHandler handler) {
  std::lock_guard lk(impl_->routesMu);
  Impl::put(impl_->prefixes,
            {std::move(method), std::move(prefix), std::make_shared<const FakeHandler>(std::move(handler))});
}

void FakeHttpServer::routePrefix(std::string method, std::string prefix, FakeReply reply) {
  routePrefix(std::move(method), std::move(prefix),
              [reply = std::move(reply)](const RecordedRequest&) { return reply; });
}

uint16_t FakeHttpServer::port() const { return impl_->port; }

std::string FakeHttpServer::baseUrl() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

std::vector<RecordedRequest> FakeHttpServer::requests() const {
  std::lock_guard lk(impl_->requestsMu);
  return impl_->requests;
}

// Counts from the server's start, so n is a total and not a number of further requests.
bool FakeHttpServer::waitForRequests(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lk(impl_->requestsMu);
  return impl_->requestArrived.wait_for(lk, timeout, [&] { return impl_->requests.size() >= n; });
}

std::size_t FakeHttpServer::hangUps() const {
  std::lock_guard lk(impl_->requestsMu);
  return impl_->hangUps;
}

bool FakeHttpServer::waitForHangUps(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lk(impl_->requestsMu);
  return impl_->requestArrived.wait_for(lk, timeout, [&] { return impl_->hangUps >= n; });
}

std::vector<ReplyOutcome> FakeHttpServer::outcomes() const {
  std::lock_guard lk(impl_->requestsMu);
  return impl_->outcomes;
}

// An outcome is recorded after its reply is written, so a client can hold the whole answer before
// the outcome shows; waiting here closes that gap.
bool FakeHttpServer::waitForOutcomes(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lk(impl_->requestsMu);
  return impl_->requestArrived.wait_for(lk, timeout, [&] { return impl_->outcomes.size() >= n; });
}

}  // namespace orbilune::testing
