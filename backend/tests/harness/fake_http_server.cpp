#include "tests/harness/fake_http_server.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <condition_variable>
#include <iostream>
#include <map>
#include <mutex>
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

FakeReply sseReply(const std::vector<std::string>& events, std::chrono::milliseconds gap) {
  FakeReply r;
  r.headers = {{"Content-Type", "text/event-stream"}, {"Cache-Control", "no-cache"}};
  for (const auto& e : events) r.chunks.push_back("data: " + e + "\n\n");
  r.chunkGap = gap;
  return r;
}

struct FakeHttpServer::Impl {
  mutable std::mutex routesMu;  // guards routes
  std::map<std::pair<std::string, std::string>, FakeHandler> routes;

  mutable std::mutex requestsMu;  // guards requests
  mutable std::condition_variable requestArrived;
  std::vector<RecordedRequest> requests;

  uint16_t port = 0;
  // Last, so that the coroutines it holds go before the state they use.
  asio::io_context ioc;
  std::thread thread;

  FakeReply answer(const RecordedRequest& rec) {
    FakeHandler h;
    {
      std::lock_guard lk(routesMu);
      auto it = routes.find({rec.method, rec.path});
      if (it != routes.end()) h = it->second;
    }
    if (!h) return jsonReply(404, R"({"message":"no fake route"})");
    return h(rec);
  }

  void record(const RecordedRequest& rec) {
    {
      std::lock_guard lk(requestsMu);
      requests.push_back(rec);
    }
    requestArrived.notify_all();
  }

  asio::awaitable<void> pause(std::chrono::milliseconds d) {
    if (d.count() <= 0) co_return;
    asio::steady_timer t(co_await asio::this_coro::executor, d);
    co_await t.async_wait(asio::use_awaitable);
  }

  asio::awaitable<void> session(tcp::socket socket) {
    beast::tcp_stream stream(std::move(socket));
    beast::flat_buffer buffer;
    try {
      for (;;) {
        http::request_parser<http::string_body> parser;
        parser.body_limit(boost::none);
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
        record(rec);

        FakeReply reply;
        try {
          reply = answer(rec);
        } catch (const std::exception& e) {
          reply = jsonReply(500, R"({"message":"fake handler threw"})");
          std::cerr << "FakeHttpServer handler threw: " << e.what() << "\n";
        }
        co_await pause(reply.delay);

        const bool keepAlive = req.keep_alive();
        if (reply.chunks.empty()) {
          http::response<http::string_body> res{static_cast<http::status>(reply.status), req.version()};
          for (const auto& [k, v] : reply.headers) res.insert(k, v);
          res.body() = reply.body;
          res.keep_alive(keepAlive);
          res.prepare_payload();
          co_await http::async_write(stream, res, asio::use_awaitable);
        } else {
          http::response<http::empty_body> res{static_cast<http::status>(reply.status), req.version()};
          for (const auto& [k, v] : reply.headers) res.insert(k, v);
          res.keep_alive(keepAlive);
          res.chunked(true);
          http::response_serializer<http::empty_body> sr{res};
          co_await http::async_write_header(stream, sr, asio::use_awaitable);
          if (!reply.body.empty()) co_await asio::async_write(stream, http::make_chunk(asio::buffer(reply.body)), asio::use_awaitable);
          for (std::size_t i = 0; i < reply.chunks.size(); ++i) {
            if (i > 0) co_await pause(reply.chunkGap);
            co_await asio::async_write(stream, http::make_chunk(asio::buffer(reply.chunks[i])), asio::use_awaitable);
          }
          co_await asio::async_write(stream, http::make_chunk_last(), asio::use_awaitable);
        }
        if (!keepAlive) break;
      }
      beast::error_code ec;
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
      asio::co_spawn(ioc, session(std::move(socket)), asio::detached);
    }
  }
};

FakeHttpServer::FakeHttpServer() : impl_(std::make_unique<Impl>()) {
  tcp::acceptor acceptor(impl_->ioc, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  impl_->port = acceptor.local_endpoint().port();
  asio::co_spawn(impl_->ioc, impl_->acceptLoop(std::move(acceptor)), asio::detached);
  impl_->thread = std::thread([this] { impl_->ioc.run(); });
}

FakeHttpServer::~FakeHttpServer() {
  impl_->ioc.stop();
  impl_->thread.join();
}

void FakeHttpServer::route(std::string method, std::string path, FakeHandler handler) {
  std::lock_guard lk(impl_->routesMu);
  impl_->routes[{std::move(method), std::move(path)}] = std::move(handler);
}

void FakeHttpServer::route(std::string method, std::string path, FakeReply reply) {
  route(std::move(method), std::move(path), [reply = std::move(reply)](const RecordedRequest&) { return reply; });
}

uint16_t FakeHttpServer::port() const { return impl_->port; }

std::string FakeHttpServer::baseUrl() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

std::vector<RecordedRequest> FakeHttpServer::requests() const {
  std::lock_guard lk(impl_->requestsMu);
  return impl_->requests;
}

bool FakeHttpServer::waitForRequests(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lk(impl_->requestsMu);
  return impl_->requestArrived.wait_for(lk, timeout, [&] { return impl_->requests.size() >= n; });
}

}  // namespace orbilune::testing
