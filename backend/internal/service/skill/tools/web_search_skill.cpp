#include "internal/service/skill/tools/web_search_skill.h"

#include <re2/re2.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "internal/service/skill/tools/tool_params.h"
#include "pkg/platform/call_limit.h"
#include "pkg/platform/endpoints.h"
#include "pkg/platform/env.h"
#include "pkg/platform/format.h"
#include "pkg/platform/httpclient/client.h"
#include "pkg/platform/url/escape.h"
#include "pkg/platform/utf8.h"

namespace orbilune::service::skill::tools {

namespace {

using platform::Value;

constexpr std::size_t kPageBytes = 65536;
constexpr int kMaxMatches = 30;
constexpr std::size_t kMaxResults = 10;

// Latin-1, so that every byte is one character: the patterns are ASCII, and
// a negated class then passes any byte of a UTF-8 sequence, valid or not.
RE2::Options byteOptions() {
  RE2::Options o;
  o.set_encoding(RE2::Options::EncodingLatin1);
  return o;
}

const RE2& linkPattern() {
  static const RE2 re(R"re(<a class="result__a" href="([^"]+)">([^<]+)</a>)re", byteOptions());
  return re;
}

const RE2& snippetPattern() {
  static const RE2 re(R"re(<a class="result__snippet"[^>]*>([^<]+)</a>)re", byteOptions());
  return re;
}

// The groups of up to kMaxMatches successive matches, in page order.
template <std::size_t Groups>
std::vector<std::array<std::string_view, Groups>> findAll(const RE2& re, std::string_view text) {
  std::vector<std::array<std::string_view, Groups>> out;
  std::array<re2::StringPiece, Groups + 1> groups;
  std::size_t pos = 0;
  while (out.size() < static_cast<std::size_t>(kMaxMatches) && pos <= text.size() &&
         re.Match(re2::StringPiece(text.data(), text.size()), pos, text.size(), RE2::UNANCHORED, groups.data(),
                  static_cast<int>(groups.size()))) {
    std::array<std::string_view, Groups> one;
    for (std::size_t i = 0; i < Groups; ++i) one[i] = std::string_view(groups[i + 1].data(), groups[i + 1].size());
    out.push_back(one);
    const std::size_t end = static_cast<std::size_t>(groups[0].data() - text.data()) + groups[0].size();
    pos = groups[0].empty() ? end + 1 : end;
  }
  return out;
}

}  // namespace

WebSearchSkill::WebSearchSkill() : pageURL_(platform::processEndpoints().url(platform::Endpoint::WebSearch)) {}

std::vector<SearchResult> parseSearchResults(std::string_view page) {
  std::vector<SearchResult> results;
  std::set<std::string_view> seen;
  for (const auto& [link, title] : findAll<2>(linkPattern(), page)) {
    if (!seen.insert(link).second) continue;
    results.push_back({std::string(platform::trimSpace(title)), std::string(link), {}});
  }
  const auto snippets = findAll<1>(snippetPattern(), page);
  for (std::size_t i = 0; i < snippets.size() && i < results.size(); ++i) {
    results[i].Snippet = std::string(platform::trimSpace(snippets[i][0]));
  }
  if (results.size() > kMaxResults) results.resize(kMaxResults);
  return results;
}

platform::Result<platform::Value> WebSearchSkill::Search(const platform::Context& ctx,
                                                         const platform::Value::Map& params) const {
  const std::string query = textParam(params, "query");
  if (query.empty()) return platform::fail("missing 'query' parameter");

  platform::httpclient::Request req;
  req.url = pageURL_ + "/html/?q=" + platform::queryEscape(query);
  req.headers.emplace_back("User-Agent", "Mozilla/5.0 (compatible; OrbiluneBot/1.0)");
  // The process-wide client's settings (no time-out of its own), reading
  // only the head of the page: the rest is never fetched. The page may
  // redirect anywhere; only its own origin is reached whatever its address.
  platform::httpclient::Options options = platform::httpclient::defaultClient().options();
  options.maxBodyBytes = kPageBytes;
  options.overLimit = platform::httpclient::OverLimit::Truncate;
  options.outbound.emplace().trust(pageURL_);
  const platform::httpclient::Client client(options);

  // An agent's tool call may run in a context that never ends.
  auto [callCtx, cancel] = platform::WithTimeout(ctx, platform::kBackgroundCallLimit);
  std::string page;
  auto resp = client.stream(callCtx, req, [&page](const platform::httpclient::Response&, std::string_view chunk) {
    page.append(chunk);
    return platform::Result<void>{};
  });
  cancel();
  if (!resp) {
    // Once body bytes have come, the request itself went through.
    if (!page.empty()) return platform::fail(platform::errorf("read response: %w", resp.error()));
    return platform::fail(platform::errorf("search request failed: %w", resp.error()));
  }

  const std::vector<SearchResult> hits = parseSearchResults(page);
  Value results;  // null when the page held no result
  if (!hits.empty()) {
    Value::List list;
    for (const auto& h : hits) {
      list.emplace_back(Value::Map{{"title", h.Title}, {"link", h.Link}, {"snippet", h.Snippet}});
    }
    results = Value(std::move(list));
  }
  return Value(Value::Map{{"query", query}, {"results", results}, {"count", static_cast<int64_t>(hits.size())}});
}

}  // namespace orbilune::service::skill::tools
