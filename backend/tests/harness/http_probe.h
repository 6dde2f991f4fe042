#pragma once
// A small HTTP client for tests, independent of the server's own code, plus
// the route probe that proves every route in routes.tsv reaches a handler.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/platform/error.h"
#include "tests/harness/headers.h"

namespace orbilune::testing {

struct ProbeReply {
  long status = 0;  // 0 when no HTTP answer came; see error
  HeaderList headers;
  std::string body;
  std::string error;  // the transport failure, empty when an answer came
  std::optional<std::string> header(std::string_view name) const { return findHeader(headers, name); }
};

class HttpProbe {
 public:
  explicit HttpProbe(std::string baseUrl, std::chrono::milliseconds timeout = std::chrono::seconds(30));

  // path is appended to the base URL. A body without a Content-Type header is
  // sent as application/json.
  ProbeReply request(std::string_view method, std::string_view path, std::string_view body = {},
                     const HeaderList& headers = {}) const;
  ProbeReply get(std::string_view path, const HeaderList& headers = {}) const;
  ProbeReply post(std::string_view path, std::string_view body, const HeaderList& headers = {}) const;
  ProbeReply put(std::string_view path, std::string_view body, const HeaderList& headers = {}) const;
  ProbeReply patch(std::string_view path, std::string_view body, const HeaderList& headers = {}) const;
  ProbeReply del(std::string_view path, const HeaderList& headers = {}) const;
  ProbeReply options(std::string_view path, const HeaderList& headers = {}) const;
  ProbeReply head(std::string_view path, const HeaderList& headers = {}) const;

  const std::string& baseUrl() const { return baseUrl_; }

 private:
  std::string baseUrl_;
  std::chrono::milliseconds timeout_;
};

struct RouteEntry {
  std::string method;
  std::string path;  // the pattern, e.g. /api/agents/:id
  std::string handler;
};

// Tab-separated method, path, handler under a "method\tpath\thandler" header
// row; blank lines and "#" comments are skipped. A missing file, a table
// without its header row and a row without three fields are errors. The
// default is the server's own table.
platform::Result<std::vector<RouteEntry>> readRoutes(const std::filesystem::path& tsv = ORBILUNE_ROUTES_TSV);

// The pattern with every ":param" segment (and a "*" segment) made "x".
std::string concretePath(std::string_view pattern);

struct RouteMiss {
  RouteEntry route;
  std::string probedPath;
  long status = 0;
  std::string body;
};

// Sends each route once ("{}" as the body of POST, PUT and PATCH) and returns
// those answered by the router itself: 404 {"message":"Not Found"} or 405
// {"message":"Method Not Allowed"}, or not answered at all.
std::vector<RouteMiss> probeRoutes(const HttpProbe& probe, const std::vector<RouteEntry>& routes);

}  // namespace orbilune::testing
