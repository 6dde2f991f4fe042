/*
 * Sends single HTTP requests through libcurl and uses them to check a table of routes against a
 * running server. The verb helpers all go through request(), which builds a fresh easy handle per
 * call, so no connection or cookie carries over, and lets two callbacks fill the reply as bytes
 * arrive. For the route check, readRoutes() parses the table, concretePath() turns each pattern
 * into a path that can be sent, and probeRoutes() sends it and keeps the answers that show no
 * handler was reached.
 */
#include "tests/harness/http_probe.h"

#include <curl/curl.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

namespace orbilune::testing {

namespace {

struct Collected {
  ProbeReply reply;
};

// libcurl calls this once per header line, status line and closing blank line included. Returning
// anything but size * n would abort the transfer.
size_t onHeader(char* data, size_t size, size_t n, void* self) {
  auto* c = static_cast<Collected*>(self);
  std::string_view line(data, size * n);
  // A status line starts a new header block. Clearing here drops the headers of an interim answer
  // such as 100 Continue, so only the last block remains.
  if (line.starts_with("HTTP/")) {
    c->reply.headers.clear();
    return size * n;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return size * n;
  auto value = line.substr(colon + 1);
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) value.remove_suffix(1);
  c->reply.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  return size * n;
}

// May run several times for one answer, so it appends.
size_t onBody(char* data, size_t size, size_t n, void* self) {
  static_cast<Collected*>(self)->reply.body.append(data, size * n);
  return size * n;
}

}  // namespace

HttpProbe::HttpProbe(std::string baseUrl, std::chrono::milliseconds timeout)
    : baseUrl_(std::move(baseUrl)), timeout_(timeout) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

ProbeReply HttpProbe::request(std::string_view method, std::string_view path, std::string_view body,
                              const HeaderList& headers) const {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
  CURL* h = easy.get();
  Collected c;
  char errbuf[CURL_ERROR_SIZE] = {};
  const std::string url = baseUrl_ + std::string(path);
  const std::string m(method);

  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // "*" bypasses proxies for every host, even when the environment names one.
  curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_.count()));
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &onHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &c);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &c);
  // With HEAD as a mere custom verb, libcurl would wait for the body that Content-Length announces
  // and that never comes.
  if (m == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, m.c_str());
  }
  const bool withBody = !body.empty() || m == "POST" || m == "PUT" || m == "PATCH";
  if (withBody) {
    // The size is passed explicitly because a string_view need not end in a zero byte and may
    // contain some. libcurl does not copy the data, so body must stay alive until the transfer
    // ends. POSTFIELDS implies POST, but the custom verb set above still goes out.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
  }

  curl_slist* list = nullptr;
  // libcurl reads "Name:" as an order to drop that header; "Name;" is its form for sending one
  // with an empty value.
  for (const auto& [k, v] : headers) list = curl_slist_append(list, (v.empty() ? k + ";" : k + ": " + v).c_str());
  // Without this, libcurl would label the body application/x-www-form-urlencoded.
  if (withBody && !findHeader(headers, "Content-Type")) list = curl_slist_append(list, "Content-Type: application/json");
  // An empty Expect stops libcurl from holding back a larger body while it waits for 100 Continue.
  if (!findHeader(headers, "Expect")) list = curl_slist_append(list, "Expect:");
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(list, &curl_slist_free_all);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);

  const CURLcode rc = curl_easy_perform(h);
  // HTTP error statuses do not land here, only transport failures. After a timeout in mid-body the
  // status is 0, yet the headers and body received so far stay in the reply.
  if (rc != CURLE_OK) {
    c.reply.error = errbuf[0] ? errbuf : curl_easy_strerror(rc);
    c.reply.status = 0;
    return c.reply;
  }
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &c.reply.status);
  return c.reply;
}

ProbeReply HttpProbe::get(std::string_view path, const HeaderList& headers) const {
  return request("GET", path, {}, headers);
}
ProbeReply HttpProbe::post(std::string_view path, std::string_view body, const HeaderList& headers) const {
  return request("POST", path, body, headers);
}
ProbeReply HttpProbe::put(std::string_view path, std::string_view body, const HeaderList& headers) const {
  return request("PUT", path, body, headers);
}
ProbeReply HttpProbe::patch(std::string_view path, std::string_view body, const HeaderList& headers) const {
  return request("PATCH", path, body, headers);
}
ProbeReply HttpProbe::del(std::string_view path, const HeaderList& headers) const {
  return request("DELETE", path, {}, headers);
}
ProbeReply HttpProbe::options(std::string_view path, const HeaderList& headers) const {
  return request("OPTIONS", path, {}, headers);
}
ProbeReply HttpProbe::head(std::string_view path, const HeaderList& headers) const {
  return request("HEAD", path, {}, headers);
}

platform::Result<std::vector<RouteEntry>> readRoutes(const std::filesystem::path& tsv) {
  std::ifstream in(tsv);
  if (!in) return platform::fail("routes table " + tsv.string() + " is missing");
  std::vector<RouteEntry> routes;
  bool header = false;
  std::string line;
  // lineNo counts skipped lines too, so the number in an error matches the file.
  for (int lineNo = 1; std::getline(in, line); ++lineNo) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    if (!header) {
      if (line != "method\tpath\thandler") {
        return platform::fail("routes table " + tsv.string() + " does not start with the header method, path, handler");
      }
      header = true;
      continue;
    }
    std::istringstream fields(line);
    RouteEntry r;
    // A missing field stays empty and fails the check below: "GET\t/api/x" leaves handler empty.
    // Text after a third tab is ignored.
    std::getline(fields, r.method, '\t');
    std::getline(fields, r.path, '\t');
    std::getline(fields, r.handler, '\t');
    if (r.method.empty() || r.path.empty() || r.handler.empty()) {
      return platform::fail("routes table " + tsv.string() + " line " + std::to_string(lineNo) +
                            ": want method, path and handler");
    }
    routes.push_back(std::move(r));
  }
  // Also reached when the file holds only blank lines and comments. A header without rows is valid
  // and gives an empty list.
  if (!header) return platform::fail("routes table " + tsv.string() + " is empty");
  return routes;
}

// Copies slashes as they are and swaps whole segments: "/api/agents/:id" becomes "/api/agents/x".
// A colon later in a segment leaves it unchanged.
std::string concretePath(std::string_view pattern) {
  std::string out;
  std::size_t i = 0;
  while (i < pattern.size()) {
    if (pattern[i] == '/') {
      out += '/';
      ++i;
      continue;
    }
    const auto end = pattern.find('/', i);
    const auto segment = pattern.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i);
    out += (segment.starts_with(':') || segment == "*") ? std::string("x") : std::string(segment);
    i += segment.size();
  }
  return out;
}

std::vector<RouteMiss> probeRoutes(const HttpProbe& probe, const std::vector<RouteEntry>& routes) {
  std::vector<RouteMiss> misses;
  for (const auto& r : routes) {
    const std::string path = concretePath(r.path);
    const bool withBody = r.method == "POST" || r.method == "PUT" || r.method == "PATCH";
    const ProbeReply reply = probe.request(r.method, path, withBody ? "{}" : "");
    std::string_view body = reply.body;
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.remove_suffix(1);
    // The status alone proves nothing, since a handler may itself answer 404 for the made-up id
    // "x". Only the exact body, less trailing newlines, marks the router's own answer.
    const bool routerNotFound = reply.status == 404 && body == R"({"message":"Not Found"})";
    const bool routerNoMethod = reply.status == 405 && body == R"({"message":"Method Not Allowed"})";
    if (reply.status == 0 || routerNotFound || routerNoMethod) {
      // With status 0 the miss carries the transport error in place of a body.
      misses.push_back({r, path, reply.status, reply.status == 0 ? reply.error : reply.body});
    }
  }
  return misses;
}

}  // namespace orbilune::testing
