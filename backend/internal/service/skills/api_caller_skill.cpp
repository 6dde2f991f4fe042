/*
 * Sends the HTTP request described by a tool's parameters and returns the response as a map,
 * refusing targets in private and local networks. Execute first judges the URL text with
 * isPrivateURL, then resolves a host name, tests every address found and pins the connection to
 * the first. The same allow function goes to the HTTP client as its address policy, so an address
 * is judged again at connection time. The body is gathered chunk by chunk, then responseHeaders
 * and bodyText shape the answer.
 */
#include "internal/service/skills/api_caller_skill.h"

#include <boost/url/ipv4_address.hpp>
#include <boost/url/ipv6_address.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <optional>

#include "internal/service/skills/tool_params.h"
#include "internal/service/skills/tool_result.h"
#include "pkg/platform/format.h"
#include "pkg/platform/httpclient/lookup_host.h"
#include "pkg/platform/json/util.h"
#include "pkg/platform/json/value.h"
#include "pkg/platform/text.h"

namespace orbilune::service::skills {

namespace {

using platform::Value;
namespace urls = boost::urls;

constexpr std::size_t kBodyCap = 1'048'576;
constexpr std::string_view kBlocked = "access to private/local networks is blocked";
constexpr std::array<std::string_view, 6> kMethods = {"GET", "POST", "PUT", "DELETE", "PATCH", "HEAD"};

// The payload of a connection the policy refused, so the refusal reads the
// same whether it came before the request or on a redirect hop.
struct BlockedAddress {};

// A network prefix: an address belongs to it when its first bits bits equal those of base. Bytes
// are in network order. An IPv4 range uses only the first four, so its bits must not exceed 32.
struct Range {
  std::array<uint8_t, 16> base;
  int bits;
};

constexpr Range v4(uint8_t a, uint8_t b, int bits) { return {{a, b}, bits}; }

constexpr std::array kV4Ranges = {v4(127, 0, 8),   v4(10, 0, 8),    v4(172, 16, 12), v4(192, 168, 16),
                                  v4(0, 0, 8),     v4(169, 254, 16), v4(100, 64, 10)};
constexpr std::array kV6Ranges = {
    Range{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 128},  // ::1
    Range{{}, 128},                                                // ::
    Range{{0xfc}, 7},
    Range{{0xfe, 0x80}, 10},
};

bool inRange(const uint8_t* addr, const Range& r) {
  for (int i = 0; i < r.bits; ++i) {
    const int byte = i / 8;
    const int mask = 0x80 >> (i % 8);
    if ((addr[byte] & mask) != (r.base[byte] & mask)) return false;
  }
  return true;
}

bool v4Blocked(const std::array<uint8_t, 4>& a) {
  return std::any_of(kV4Ranges.begin(), kV4Ranges.end(), [&](const Range& r) { return inRange(a.data(), r); });
}

bool v6Blocked(const urls::ipv6_address& ip) {
  const auto bytes = ip.to_bytes();
  if (ip.is_v4_mapped()) return v4Blocked({bytes[12], bytes[13], bytes[14], bytes[15]});
  return std::any_of(kV6Ranges.begin(), kV6Ranges.end(), [&](const Range& r) { return inRange(bytes.data(), r); });
}

// nullopt: the text is no address.
std::optional<bool> addressBlocked(std::string_view ip) {
  if (auto a = urls::parse_ipv4_address(ip)) {
    const auto b = a->to_bytes();
    return v4Blocked({b[0], b[1], b[2], b[3]});
  }
  if (auto a = urls::parse_ipv6_address(ip)) return v6Blocked(*a);
  return std::nullopt;
}

// Text that is no address is refused here, whereas isPrivateIP answers false for it. The port
// plays no part in the default policy.
bool allowedByDefault(std::string_view ip, uint16_t) {
  const auto blocked = addressBlocked(ip);
  return blocked && !*blocked;
}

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
    // The first sight of a name creates an entry that is not yet a list, which the next line turns
    // into one. Repeated headers, such as two Set-Cookie lines, therefore collect under one key in
    // arrival order.
    Value& list = m[canonicalHeaderKey(name)];
    if (!list.asList()) list = Value::list();
    list.asList()->emplace_back(value);
  }
  return out;
}

// The fallback of 80 assumes a scheme of http or https; Execute checks isHttp before asking.
uint16_t portOf(const urls::url_view& u) {
  if (u.has_port()) return u.port_number();
  return u.scheme_id() == urls::scheme::https ? 443 : 80;
}

bool isHttp(const urls::url_view& u) { return u.scheme_id() == urls::scheme::http || u.scheme_id() == urls::scheme::https; }

}  // namespace

bool isPrivateIP(std::string_view ip) { return addressBlocked(ip).value_or(false); }

// Judges the text alone, without a lookup: a name other than the two localhost forms passes here
// and depends on the address checks in Execute. A URL that does not parse or has no authority
// counts as private.
bool isPrivateURL(std::string_view url) {
  const auto parsed = urls::parse_uri_reference(url);
  if (!parsed || !parsed->has_authority()) return true;
  const urls::url_view& u = *parsed;
  switch (u.host_type()) {
    case urls::host_type::ipv4: {
      const auto b = u.host_ipv4_address().to_bytes();
      return v4Blocked({b[0], b[1], b[2], b[3]});
    }
    case urls::host_type::ipv6:
      return v6Blocked(u.host_ipv6_address());
    case urls::host_type::name: {
      const std::string host = u.host_name();
      return host.empty() || platform::equalFoldAscii(host, "localhost") ||
             platform::equalFoldAscii(host, "localhost.localdomain");
    }
    default:
      return true;  // no host, or a future address form
  }
}

std::string canonicalHeaderKey(std::string_view name) {
  const auto tokenByte = [](unsigned char c) {
    return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
  };
  // An empty name, or one with a byte outside the token set, is returned unchanged. Otherwise the
  // first letter and each letter after a hyphen become upper case and the rest lower:
  // "x-request-ID" gives "X-Request-Id".
  if (name.empty() || !std::all_of(name.begin(), name.end(), tokenByte)) return std::string(name);
  std::string out(name);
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
  // Execute calls both functions without testing them, so any the caller left empty are filled in
  // here.
  if (!network_.resolve) network_.resolve = [](std::string_view host) { return platform::httpclient::lookupHost(host); };
  if (!network_.allow) network_.allow = allowedByDefault;
}

platform::Result<Value> APICallerSkill::Execute(const platform::Context& ctx, const Value::Map& params) const {
  return Execute(ctx, params, {});
}

platform::Result<Value> APICallerSkill::Execute(const platform::Context& ctx, const Value::Map& params,
                                                const TextHeaders& headers) const {
  // Must stay alive and unchanged for the whole call, because target below is a view into this
  // string.
  const std::string url = textParam(params, "url");
  if (url.empty()) return platform::fail("missing 'url' parameter");
  std::string method = textParam(params, "method");
  if (method.empty()) method = "GET";
  // The comparison is case-sensitive, so "get" is refused.
  if (std::find(kMethods.begin(), kMethods.end(), method) == kMethods.end()) {
    return failureResult(platform::sprintf("unsupported method: %s", method));
  }
  // Passing this check also proves that the URL parses, which the unchecked dereference of the
  // second parse relies on.
  if (isPrivateURL(url)) return failureResult(std::string(kBlocked));

  // Every address of the name must pass, and the connection goes to the
  // first of them: a second lookup could answer differently.
  const urls::url_view target = *urls::parse_uri_reference(url);
  platform::httpclient::Options options{.timeout = timeout_, .maxBodyBytes = kBodyCap,
                                        .overLimit = platform::httpclient::OverLimit::Truncate};
  if (isHttp(target)) {
    const uint16_t port = portOf(target);
    std::vector<std::string> addresses;
    if (target.host_type() == urls::host_type::name) {
      auto found = network_.resolve(target.host_name());
      if (!found) return failureResult(platform::sprintf("request failed: %s", found.error().message()));
      addresses = std::move(*found);
    } else {
      // host_address gives an IPv6 literal without its brackets, the form parse_ipv6_address
      // accepts.
      addresses.push_back(target.host_address());
    }
    for (const std::string& ip : addresses) {
      if (!network_.allow(ip, port)) return failureResult(std::string(kBlocked));
    }
    if (target.host_type() == urls::host_type::name && !addresses.empty()) {
      options.resolve.push_back({target.host_name(), port, addresses.front()});
    }
  }
  // Captures its own copy of the allow function. The typed error lets the code after the request
  // tell a refused address from an ordinary connection failure.
  options.addressPolicy = [allow = network_.allow](std::string_view ip, uint16_t port) -> platform::Result<void> {
    if (allow(ip, port)) return {};
    return platform::fail(platform::Error::typed(BlockedAddress{}, std::string(kBlocked)));
  };

  platform::httpclient::Request request{.method = method, .url = url};
  // The default first, so a caller's User-Agent replaces it.
  std::map<std::string, std::string> sent{{"User-Agent", "OrbiLune/1.0"}};
  // Canonical keys make "user-agent" and "User-Agent" the same entry, so the default is replaced
  // rather than sent twice.
  for (const auto& [name, value] : headers) sent[canonicalHeaderKey(name)] = value;
  request.headers.assign(sent.begin(), sent.end());
  request.body = textParam(params, "body");

  std::optional<platform::httpclient::Response> head;
  std::string body;
  // The head is kept from the first chunk, so that it is still at hand if the transfer breaks off
  // later and no response is returned.
  auto sentOk = platform::httpclient::Client(options).stream(
      ctx, request, [&](const platform::httpclient::Response& h, std::string_view chunk) -> platform::Result<void> {
        if (!head) head = h;
        body.append(chunk);
        return {};
      });
  if (sentOk) {
    head = std::move(*sentOk);
  } else if (platform::as<BlockedAddress>(sentOk.error())) {
    // Tested before the missing head, since a refused connection should give the blocked message
    // and not "request failed".
    return failureResult(std::string(kBlocked));
  } else if (!head) {
    return failureResult(platform::sprintf("request failed: %s", sentOk.error().message()));
  }
  // A failure while the body arrived keeps what was read.

  const std::string status =
      head->reason.empty() ? std::to_string(head->status) : std::to_string(head->status) + " " + head->reason;
  // success means that a response arrived, so a 404 also has it true. body_size counts the raw
  // bytes kept, at most kBodyCap, and not the length of the reformatted body text.
  return Value(Value::Map{
      {"success", true},
      {"status_code", int64_t{head->status}},
      {"status", status},
      {"headers", responseHeaders(head->headers)},
      {"body", bodyText(body)},
      {"body_size", static_cast<int64_t>(body.size())},
  });
}

}  // namespace orbilune::service::skills
