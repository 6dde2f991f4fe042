#pragma once
// Outbound HTTP over libcurl. Clients are cheap values; every client without
// an address policy shares one process-wide connection cache.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/httpclient/outbound_policy.h"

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
  // The status line's reason text, or the standard one when the line has
  // none (HTTP/2 sends none).
  std::string reason;
  Headers headers;  // of the final response, after redirects
  std::string body;
  // The body went past Options::maxBodyBytes in the truncate mode: body holds
  // the first maxBodyBytes bytes and the rest was not read.
  bool truncated = false;
  std::optional<std::string> header(std::string_view name) const { return findHeader(headers, name); }
};

// The standard reason phrase of a status code ("Not Found"); empty when the
// code has none.
std::string_view reasonPhrase(int status);

// The cause of a transfer stopped by Options::maxBodyBytes in the fail mode.
const Error& ErrBodyTooLarge();

enum class OverLimit {
  Fail,      // the transfer fails with ErrBodyTooLarge()
  Truncate,  // the response keeps the first maxBodyBytes bytes, truncated is set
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
  // Body bytes past this (0: no cap) stop the transfer at once, without
  // reading the rest; overLimit says what the caller gets. Counted after
  // decoding, in send and in stream alike.
  std::size_t maxBodyBytes = 0;
  OverLimit overLimit = OverLimit::Fail;
  // Fixed addresses for host names, so tests can reach a fake under a
  // made-up name. Clients with entries open their own connections.
  std::vector<ResolveEntry> resolve;
  // Ask for compressed bodies (gzip, deflate, ...) and hand back the decoded
  // bytes; the headers stay as the server sent them.
  bool decodeContent = false;
  // When set, the client follows redirects itself: the URL and every hop
  // must pass admitURL (outbound_policy.h) and connect only to the address
  // admitted. 301, 302 and 303 turn any method but GET and HEAD into a GET
  // without a body; a hop to another origin drops the Authorization,
  // Cookie and Proxy-Authorization headers. Errors name the first URL.
  std::optional<OutboundPolicy> outbound;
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
