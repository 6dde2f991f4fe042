#pragma once
// Test helpers: an in-process server on 127.0.0.1:0, a libcurl client that
// keeps its connection, and raw sockets for bytes curl would not send.

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <string_view>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pkg/platform/http/router.h"
#include "pkg/platform/http/server.h"
#include "pkg/platform/tests/file_text.h"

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

// The whole of a log written to a temporary file.
using platform::testing::readAll;

inline std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// A bare socket whose reads and writes give up after 10 s. The tests that
// starve the process make it before the limit bites, so it needs no
// descriptor later.
class RawConn {
 public:
  RawConn() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    const timeval timeout{10, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  }
  ~RawConn() { close(); }
  RawConn(const RawConn&) = delete;
  RawConn& operator=(const RawConn&) = delete;

  // Hangs up: a close, or with reset a close that sends RST.
  void close(bool reset = false) {
    if (fd_ < 0) return;
    if (reset) {
      const linger abort{1, 0};
      ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    ::close(fd_);
    fd_ = -1;
  }

  bool connect(int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  }
  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  // True when a byte (or the close) arrives within the time.
  bool readableWithin(std::chrono::milliseconds wait) {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(wait.count())) > 0;
  }
  // One answer on a connection that stays open: the header, then as many
  // body bytes as it declares; "" when the peer closes first.
  std::string readResponse() {
    std::string out;
    char buf[4096];
    std::size_t end = std::string::npos;
    std::size_t want = 0;
    while (end == std::string::npos || out.size() < want) {
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) return "";
      out.append(buf, static_cast<std::size_t>(n));
      if (end == std::string::npos && (end = out.find("\r\n\r\n")) != std::string::npos) {
        const auto cl = out.find("Content-Length: ");
        want = end + 4 + (cl < end ? std::stoul(out.substr(cl + 16)) : 0);
      }
    }
    return out;
  }
  // Reads until the peer closes (or 10 s pass without a byte).
  std::string readAll() {
    std::string out;
    char buf[4096];
    while (true) {
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
  }

 private:
  int fd_;
};

// Sends bytes on a fresh connection and returns everything read until the
// server closes it. A server that wrongly keeps the connection open ends
// the read after 10 s instead of hanging the test.
inline std::string rawExchange(int port, const std::string& bytes) {
  RawConn conn;
  EXPECT_TRUE(conn.connect(port)) << "connect to 127.0.0.1:" << port;
  conn.send(bytes);
  return conn.readAll();
}

// Everything after the header block of a raw reply.
inline std::string afterHeader(const std::string& raw) {
  const auto end = raw.find("\r\n\r\n");
  return end == std::string::npos ? raw : raw.substr(end + 4);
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
