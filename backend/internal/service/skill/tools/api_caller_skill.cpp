/*
 * Makes one HTTP request from a parameter map and reports the outcome as a value. The URL and
 * method are checked before any network use, then the headers are merged under canonical names and
 * the body is streamed into a buffer. What comes back decides between a failure result and a
 * success map. The resolver and address check held by the object go into the options of each
 * request.
 */
#include "internal/service/skill/tools/api_caller_skill.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <optional>

#include "internal/service/skill/tools/tool_params.h"
#include "internal/service/skill/tools/tool_result.h"
#include "pkg/platform/format.h"
#include "pkg/platform/httpclient/lookup_host.h"
#include "pkg/platform/httpclient/outbound_policy.h"
#include "pkg/platform/json/util.h"
#include "pkg/platform/json/value.h"

namespace orbilune::service::skill::tools {

namespace {

using platform::Value;

// Exactly 1 MiB. A longer body is cut here rather than refused, so a large JSON reply usually
// stops being valid JSON and is returned as plain text.
constexpr std::size_t kBodyCap = 1'048'576;
// Compared byte for byte, so "get" is refused while "GET" passes.
constexpr std::array<std::string_view, 6> kMethods = {"GET", "POST", "PUT", "DELETE", "PATCH", "HEAD"};

// The %v form of the body decoded as JSON, or the bytes themselves when it is not JSON.
std::string bodyText(const std::string& bytes) {
  if (!platform::json::isValidJson(bytes)) return bytes;
  try {
    return platform::formatV(platform::json::fromJson(nlohmann::json::parse(bytes)));
  } catch (const nlohmann::json::exception&) {
    return bytes;  // valid JSON that nlohmann refuses, such as bytes that are not UTF-8 in a string
  }
}

Value responseHeaders(const platform::httpclient::Headers& headers) {
  Value out = Value::map();
  Value::Map& m = *out.asMap();
  for (const auto& [name, value] : headers) {
    // The first sight of a name creates an empty value that the next line makes a list. Later ones
    // append, so "set-cookie" and "Set-Cookie" end up as two items under one key.
    Value& list = m[canonicalHeaderKey(name)];
    if (!list.asList()) list = Value::list();
    list.asList()->emplace_back(value);
  }
  return out;
}

}  // namespace

std::string canonicalHeaderKey(std::string_view name) {
  // Takes unsigned char because std::isalnum is undefined for negative values, which bytes above
  // 127 can be where char is signed.
  const auto tokenByte = [](unsigned char c) {
    return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
  };
  if (name.empty() || !std::all_of(name.begin(), name.end(), tokenByte)) return std::string(name);
  std::string out(name);
  // True at the start and after each hyphen: "x-API-key" becomes "X-Api-Key", as the other letters
  // are lowered.
  bool upper = true;
  for (char& c : out) {
    const auto u = static_cast<unsigned char>(c);
    c = static_cast<char>(upper ? std::toupper(u) : std::tolower(u));
    upper = c == '-';
  }
  return out;
}

APICallerSkill::APICallerSkill() : APICallerSkill(APICallerNetwork{}) {}

APICallerSkill::APICallerSkill(APICallerNetwork network, std::chrono::milliseconds timeout)
    : network_(std::move(network)), timeout_(timeout) {
  // Each hook is filled in separately, so a caller may replace one and keep the default for the
  // other. Neither is empty after construction.
  if (!network_.resolve) network_.resolve = [](std::string_view host) { return platform::httpclient::lookupHost(host); };
  if (!network_.allow) network_.allow = platform::httpclient::isPublicAddress;
}

platform::Result<Value> APICallerSkill::Execute(const platform::Context& ctx, const Value::Map& params) const {
  return Execute(ctx, params, {});
}

platform::Result<Value> APICallerSkill::Execute(const platform::Context& ctx, const Value::Map& params,
                                                const TextHeaders& headers) const {
  const std::string url = textParam(params, "url");
  if (url.empty()) return platform::fail("missing 'url' parameter");
  std::string method = textParam(params, "method");
  if (method.empty()) method = "GET";
  if (std::find(kMethods.begin(), kMethods.end(), method) == kMethods.end()) {
    return failureResult(platform::sprintf("unsupported method: %s", method));
  }
  namespace http = platform::httpclient;
  const http::Options options{.timeout = timeout_,
                              .maxBodyBytes = kBodyCap,
                              .overLimit = http::OverLimit::Truncate,
                              .outbound = http::OutboundPolicy{.resolve = network_.resolve, .allow = network_.allow}};

  http::Request request{.method = method, .url = url};
  // The default first, so a caller's User-Agent replaces it.
  std::map<std::string, std::string> sent{{"User-Agent", "OrbiLune/1.0"}};
  // Canonical keys make "user-agent" overwrite the default instead of adding a second header. If
  // the caller gives two spellings of one name, the later in map order wins.
  for (const auto& [name, value] : headers) sent[canonicalHeaderKey(name)] = value;
  request.headers.assign(sent.begin(), sent.end());
  request.body = textParam(params, "body");

  // Stays empty until the first chunk arrives, which is how the error branches below tell a
  // request that got no body data from one that broke off midway.
  std::optional<http::Response> head;
  std::string body;
  auto sentOk = http::Client(options).stream(
      ctx, request, [&](const http::Response& h, std::string_view chunk) -> platform::Result<void> {
        // Copied once from the first chunk, so the status and headers survive if the stream fails
        // later.
        if (!head) head = h;
        body.append(chunk);
        return {};
      });
  if (sentOk) {
    // The returned response replaces the copy, and also supplies the head when the callback never
    // ran.
    head = std::move(*sentOk);
  } else if (platform::as<http::BlockedAddress>(sentOk.error())) {
    // The blocked and lookup errors are tested before the head, so they are reported as failures
    // even if some body had been read.
    return failureResult(std::string(http::kBlockedText));
  } else if (const auto* lookup = platform::as<http::LookupFailed>(sentOk.error())) {
    return failureResult("request failed: " + lookup->message);
  } else if (!head) {
    return failureResult(platform::sprintf("request failed: %s", sentOk.error().message()));
  }
  // A failure while the body arrived keeps what was read.

  const std::string status =
      head->reason.empty() ? std::to_string(head->status) : std::to_string(head->status) + " " + head->reason;
  // Every path without a head has returned by now. body_size counts the raw bytes read, which may
  // differ from the length of the text in body.
  return Value(Value::Map{
      {"success", true},
      {"status_code", int64_t{head->status}},
      {"status", status},
      {"headers", responseHeaders(head->headers)},
      {"body", bodyText(body)},
      {"body_size", static_cast<int64_t>(body.size())},
  });
}

}  // namespace orbilune::service::skill::tools
