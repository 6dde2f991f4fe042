#pragma once
// The built-in tool api_caller: one HTTP request to a public web API.
//
// The URL comes from the model, so the request goes out under the outbound
// policy (pkg/platform/httpclient/outbound_policy.h) with no trusted
// origin: local and private networks are refused for the URL, for every
// address its host resolves to and for every redirect hop.

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/httpclient/client.h"
#include "pkg/platform/value.h"

namespace orbilune::service::skill::tools {

// A header name as HTTP/1 writes it: "content-type" -> "Content-Type". A
// name holding a byte that is not allowed in header names stays as given.
std::string canonicalHeaderKey(std::string_view name);

// Where the tool may connect. A test hands in its own, so a made-up name can
// reach a fake server on the loopback address.
struct APICallerNetwork {
  // Every address of a host name. Default: the system's resolver.
  std::function<platform::Result<std::vector<std::string>>(std::string_view host)> resolve;
  // Whether an address and port may be connected to. Default: public
  // addresses only (httpclient::isPublicAddress).
  std::function<bool(std::string_view ip, uint16_t port)> allow;
};

// Request headers that server code built, texts only.
using TextHeaders = std::map<std::string, std::string>;

class APICallerSkill final {
 public:
  // As NewAPICallerSkill builds it: 30 s per request, redirects and body included.
  APICallerSkill();
  explicit APICallerSkill(APICallerNetwork network, std::chrono::milliseconds timeout = std::chrono::seconds(30));

  // The action "call". Missing url: error value "missing 'url' parameter";
  // every other failure is success false with error. Any HTTP status is a
  // success (status_code, status, headers, body, body_size). The headers
  // parameter is never honoured: a map decoded from JSON has no text kind.
  platform::Result<platform::Value> Execute(const platform::Context& ctx, const platform::Value::Map& params) const;
  // As above, with headers set after the default User-Agent (a given one replaces it).
  platform::Result<platform::Value> Execute(const platform::Context& ctx, const platform::Value::Map& params,
                                            const TextHeaders& headers) const;

 private:
  APICallerNetwork network_;
  std::chrono::milliseconds timeout_;
};

}  // namespace orbilune::service::skill::tools
