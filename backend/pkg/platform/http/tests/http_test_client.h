#pragma once
// Test helpers: an in-process server on 127.0.0.1:0, a libcurl client that
// keeps its connection, and a raw socket exchange for bytes curl would not send.

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <boost/asio.hpp>

#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pkg/platform/http/router.h"
#include "pkg/platform/http/server.h"

namespace orbilune::platform::http::testing {

struct Reply {
  long status = 0;
  std::map<std::string, std::string> headers;  // names lower-cased
  std::string body;
  bool has(const std::string& name) const { return headers.count(name) > 0; }
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

// One curl handle, so consecutive requests reuse the connection.
class Client {
 public:
  Client() : curl_(curl_easy_init()) {}
  ~Client() { curl_easy_cleanup(curl_); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  Reply request(const std::string& method, const std::string& url, const std::vector<std::string>& headers = {},
                const std::optional<std::string>& body = std::nullopt) {
    Reply reply;
    curl_easy_reset(curl_);
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl_, CURLOPT_TIMEOUT, 30L);
    if (method == "HEAD") {
      curl_easy_setopt(curl_, CURLOPT_NOBODY, 1L);
    } else {
      curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    if (body) {
      curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body->data());
      curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    }
    curl_slist* list = nullptr;
    for (const auto& h : headers) list = curl_slist_append(list, h.c_str());
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &Client::onBody);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, &Client::onHeader);
    curl_easy_setopt(curl_, CURLOPT_HEADERDATA, &reply);
    const CURLcode rc = curl_easy_perform(curl_);
    curl_slist_free_all(list);
    EXPECT_EQ(rc, CURLE_OK) << curl_easy_strerror(rc) << " for " << method << " " << url;
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &reply.status);
    long connects = 0;
    curl_easy_getinfo(curl_, CURLINFO_NUM_CONNECTS, &connects);
    connects_ += connects;
    return reply;
  }

  // New connections opened so far.
  long connects() const { return connects_; }

 private:
  static size_t onBody(char* data, size_t size, size_t n, void* user) {
    static_cast<Reply*>(user)->body.append(data, size * n);
    return size * n;
  }
  static size_t onHeader(char* data, size_t size, size_t n, void* user) {
    std::string line(data, size * n);
    auto* reply = static_cast<Reply*>(user);
    if (line.rfind("HTTP/", 0) == 0) reply->headers.clear();  // 100 Continue comes first
    const auto colon = line.find(':');
    if (colon != std::string::npos) {
      std::string name = line.substr(0, colon);
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
      std::string value = line.substr(colon + 1);
      const auto b = value.find_first_not_of(" \t");
      const auto e = value.find_last_not_of(" \t\r\n");
      reply->headers[name] = b == std::string::npos ? std::string() : value.substr(b, e - b + 1);
    }
    return size * n;
  }

  CURL* curl_;
  long connects_ = 0;
};

inline Reply request(const std::string& method, const std::string& url, const std::vector<std::string>& headers = {},
                     const std::optional<std::string>& body = std::nullopt) {
  Client c;
  return c.request(method, url, headers, body);
}

// Sends bytes on a fresh connection and returns everything read until the
// server closes it.
inline std::string rawExchange(int port, const std::string& bytes) {
  namespace net = boost::asio;
  net::io_context ioc;
  net::ip::tcp::socket sock(ioc);
  sock.connect({net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)});
  // A server that wrongly keeps the connection open fails the test instead of hanging it.
  const timeval timeout{10, 0};
  setsockopt(sock.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  net::write(sock, net::buffer(bytes));
  std::string out;
  boost::system::error_code ec;
  char buf[4096];
  while (true) {
    const std::size_t n = sock.read_some(net::buffer(buf), ec);
    if (ec) break;
    out.append(buf, n);
  }
  return out;
}

// A server for router on 127.0.0.1 and a free port, stopped on destruction.
class TestServer {
 public:
  explicit TestServer(const Router& router, ServerOptions options = {}) : server_(router, std::move(options)) {
    auto listened = server_.listen("127.0.0.1", 0);
    EXPECT_TRUE(listened.has_value()) << (listened ? "" : listened.error().message());
    server_.start();
  }
  int port() const { return server_.port(); }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port()) + path; }
  Server& server() { return server_; }

 private:
  Server server_;
};

}  // namespace orbilune::platform::http::testing
