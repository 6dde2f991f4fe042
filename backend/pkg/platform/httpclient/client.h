#pragma once
// Outbound HTTP over libcurl. Clients are cheap values; every client without
// an address policy shares one process-wide connection cache.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::platform::httpclient {

using Headers = std::vector<std::pair<std::string, std::string>>;

// The first value of a header, names compared without case.
std::optional<std::string> findHeader(const Headers& headers, std::string_view name);

struct Request {
  std::string method = "GET";
  std::string url;
  Headers headers;
  std::string body;
};

struct Response {
  int status = 0;
  Headers headers;  // of the final response, after redirects
  std::string body;
  std::optional<std::string> header(std::string_view name) const { return findHeader(headers, name); }
};

// Decides whether a resolved address may be connected to; an error refuses
// the connection and becomes the request's error.
using AddressPolicy = std::function<Result<void>(std::string_view ip, uint16_t port)>;

struct Options {
  // Total time for one request, redirects and body included; zero: none.
  std::chrono::milliseconds timeout{0};
  // Checked for every connection, redirects included. Clients with a policy
  // open their own connections, never ones another client opened.
  AddressPolicy addressPolicy;
  bool followRedirects = true;  // up to 10, http/https only
};

// Receives the body as it arrives. `head` holds the status and headers (its
// body stays empty). An error aborts the transfer and is returned as is.
using ChunkHandler = std::function<Result<void>(const Response& head, std::string_view chunk)>;

class Client {
 public:
  explicit Client(Options options = {});

  // Any status is a Response; errors are transport failures and the end of ctx.
  Result<Response> send(const Context& ctx, const Request& req) const;
  // As send, but the body goes to onChunk and the returned body is empty.
  Result<Response> stream(const Context& ctx, const Request& req, const ChunkHandler& onChunk) const;

  const Options& options() const { return options_; }

 private:
  Options options_;
};

// The process-wide client: no time-out of its own, only the caller's Context.
const Client& defaultClient();

}  // namespace orbilune::platform::httpclient
