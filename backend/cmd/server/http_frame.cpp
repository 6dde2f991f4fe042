#include "cmd/server/http_frame.h"

#include <algorithm>
#include <random>

#include "pkg/platform/http/ctx.h"
#include "pkg/platform/http/http_error.h"
#include "pkg/platform/http/recover.h"
#include "pkg/platform/host.h"
#include "pkg/platform/text.h"

namespace orbilune::server {

namespace http = platform::http;
using platform::Error;
using platform::Result;

namespace {

constexpr std::string_view kAllowMethods = "GET,HEAD,PUT,PATCH,POST,DELETE";
constexpr std::string_view kAllowHeaders = "Origin,Content-Type,Accept,Authorization";
constexpr std::string_view kJsonType = "application/json; charset=UTF-8";

std::string_view withoutBrackets(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
  return host;
}

// The host of "scheme://host[:port][/...]"; empty when it is no such URL.
std::string_view originHost(std::string_view origin) {
  const auto sep = origin.find("://");
  if (sep == std::string_view::npos) return {};
  std::string_view rest = origin.substr(sep + 3);
  return platform::hostOfHostPort(rest.substr(0, rest.find('/')));
}

const Error& forbidden() {
  static const Error e = http::httpError(403, "Forbidden");
  return e;
}

// A client's id is echoed only in a form that is safe in any log or header.
bool echoableRequestId(std::string_view id) {
  if (id.empty() || id.size() > 128) return false;
  return std::all_of(id.begin(), id.end(), [](char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '.' ||
           ch == '_' || ch == '-';
  });
}

void newRequestId(char (&out)[32]) {
  static constexpr std::string_view kAlnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 rng{std::random_device{}()};
  for (std::size_t i = 0; i < sizeof out; i += 8) {
    uint64_t bits = rng();
    for (std::size_t j = i; j < i + 8; ++j, bits >>= 8) out[j] = kAlnum[(bits & 0xff) % kAlnum.size()];
  }
}

struct OriginPolicy {
  bool allowAll = false;
  std::vector<std::string> allowed;  // server.allowed_origins as configured
  std::vector<std::string> hosts;    // hosts of the listed origins, without brackets
  std::string configuredHost;        // without brackets

  // The same rule as the WebSocket handshake's.
  bool admitsOrigin(std::optional<std::string_view> origin) const {
    return platform::admitsOrigin(origin, allowed);
  }
  // hostPort is a well-formed Host header; the server refused any other.
  bool admitsHost(std::string_view hostPort) const {
    if (allowAll || platform::isLoopbackHost(hostPort)) return true;
    const std::string_view bare = withoutBrackets(platform::hostOfHostPort(hostPort));
    if (!configuredHost.empty() && platform::equalFoldAscii(bare, configuredHost)) return true;
    return std::any_of(hosts.begin(), hosts.end(), [&](const std::string& h) { return platform::equalFoldAscii(bare, h); });
  }
};

}  // namespace

void installHttpFrame(http::Router& router, const FrameSettings& settings, platform::Logger log) {
  auto policy = std::make_shared<OriginPolicy>();
  policy->allowed = settings.allowedOrigins;
  for (const std::string& o : settings.allowedOrigins) {
    if (o == "*") {
      policy->allowAll = true;
      continue;
    }
    if (const auto h = originHost(o); !h.empty()) policy->hosts.emplace_back(withoutBrackets(h));
  }
  policy->configuredHost = std::string(withoutBrackets(settings.host));

  if (!settings.version.empty()) {
    router.use([version = settings.version](http::Ctx& c, const http::Next& next) {
      c.setHeader("X-Orbilune-Version", version);
      return next(c);
    });
  }

  router.use(http::recoverer(std::move(log)));

  router.use([](http::Ctx& c, const http::Next& next) {
    if (const auto id = c.header("X-Request-Id"); id && echoableRequestId(*id)) {
      c.setHeader("X-Request-Id", *id);
    } else {
      char fresh[32];
      newRequestId(fresh);
      c.setHeader("X-Request-Id", std::string_view(fresh, sizeof fresh));
    }
    return next(c);
  });

  // The allowed origin is echoed rather than "*", so the answer varies by
  // Origin and shared caches must key on it.
  router.use([policy](http::Ctx& c, const http::Next& next) -> Result<void> {
    const auto origin = c.header("Origin");
    const bool admitted = origin && policy->admitsOrigin(origin);
    if (origin) c.setHeader("Vary", "Origin");
    if (admitted) c.setHeader("Access-Control-Allow-Origin", *origin);
    // A preflight the guards refused gets their 403 like any other request.
    if (c.method() == "OPTIONS" && !c.refused()) {
      if (origin) {
        c.setHeader("Access-Control-Allow-Methods", kAllowMethods);
        c.setHeader("Access-Control-Allow-Headers", kAllowHeaders);
      }
      return c.noContent(204);
    }
    return next(c);
  });

  // Web pages are kept out: CORS alone still lets simple cross-site POSTs
  // reach handlers, and /ws is not covered by CORS at all (the hub judges
  // it by the same rule itself, and logs what it refuses).
  router.guard([policy](const http::Ctx& c) -> Result<void> {
    if (c.route() && c.route()->ownOriginCheck()) return {};
    if (!policy->admitsOrigin(c.header("Origin"))) return platform::fail(forbidden());
    return {};
  });

  // DNS rebinding: a page on evil.example resolved to 127.0.0.1 sends no
  // Origin on same-origin GETs, but its Host still names evil.example.
  router.guard([policy](const http::Ctx& c) -> Result<void> {
    if (!c.isLoopback()) return {};
    const auto host = c.header("Host");
    if (host && !policy->admitsHost(*host)) return platform::fail(forbidden());
    return {};
  });

  // A preflight is judged by the route it asks about: the one its path
  // matches for the method in Access-Control-Request-Method.
  if (!platform::isLoopbackListenHost(settings.host)) {
    router.guard([&router](const http::Ctx& c) -> Result<void> {
      if (c.isLoopback()) return {};
      const http::Route* route = c.route();
      if (c.method() == "OPTIONS") {
        const auto asked = c.header("Access-Control-Request-Method");
        route = asked ? router.match(*asked, c.path()).route : nullptr;
      }
      if (route && route->remotePeersAllowed()) return {};
      return platform::fail(forbidden());
    });
  }

  router.use([](http::Ctx& c, const http::Next& next) {
    c.setHeader("Content-Type", kJsonType);
    return next(c);
  });
}

}  // namespace orbilune::server
