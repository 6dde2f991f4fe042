/*
 * Looks up skills in a market over HTTP and turns its JSON answers into listings, or fetches a
 * skill's archive as raw bytes. A lookup builds a URL, hands it to a private helper that makes one
 * request and judges the answer, and tries a second path when the first fails. Search results pass
 * through convertMirrorSkills, while a single listing is returned as read. The client's state is
 * set at construction: the trimmed base address, the console hook and the HTTP client, whose
 * outbound policy trusts that address.
 */
#include "pkg/market/clawhub_client.h"

#include <cstdio>
#include <utility>

#include "pkg/platform/format.h"
#include "pkg/platform/json/util.h"
#include "pkg/platform/url/escape.h"

namespace orbilune::market {
namespace {

using platform::Error;
using platform::Result;
using platform::errorf;
using platform::fail;
namespace http = platform::httpclient;
using Json = nlohmann::json;

Result<SkillListing> readListing(const Json& obj) {
  SkillListing l;
  // null gives an empty listing without an error, so a null entry in a search answer still takes a
  // place.
  if (obj.is_null()) return l;
  if (!obj.is_object()) {
    return fail(platform::sprintf("json: cannot unmarshal %s into Go value of type market.SkillListing",
                                  platform::json::typeName(obj)));
  }
  using platform::json::readField;
  // The braces run every read, left to right, before the loop looks at the first result. With
  // several bad members, the earliest in this list gives the error.
  for (auto r : {readField(obj, "Id", l.ID), readField(obj, "Name", l.Name),
                 readField(obj, "Description", l.Description), readField(obj, "SourceType", l.Author),
                 readField(obj, "Tags", l.Tags), readField(obj, "Keywords", l.Keywords),
                 readField(obj, "EvaluationScore", l.Rating), readField(obj, "DownloadCount", l.InstallCount),
                 readField(obj, "IconUrl", l.IconURL), readField(obj, "Version", l.Version),
                 readField(obj, "SkillMarkdown", l.SKILLMD), readField(obj, "CreatedAt", l.CreatedAt),
                 readField(obj, "UpdatedAt", l.UpdatedAt), readField(obj, "Slug", l.Slug)}) {
    if (!r) return fail(r.error());
  }
  return l;
}

Result<Json> parseJson(std::string_view text) {
  // Bad text gives a discarded value instead of an exception. Text after the first value fails as
  // well.
  Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded()) return fail(platform::json::syntaxError(text));
  return j;
}

std::string trimBase(std::string url) {
  // The request paths bring their own "/v1/skills" or "/skills", so the base must end without
  // either part: "host/api/v1" becomes "host/api".
  if (url.ends_with("/v1")) url.resize(url.size() - 3);
  if (url.ends_with("/")) url.pop_back();
  return url;
}

http::Request get(const std::string& url, std::string accept) {
  http::Request req;
  req.url = url;
  req.headers = {{"Accept", std::move(accept)}};
  return req;
}

// The market's answers (and their redirects) are the market's to choose:
// only the configured origin is reached whatever its address.
http::Options underOutboundPolicy(http::Options options, std::string_view baseURL) {
  if (!options.outbound) options.outbound.emplace();
  options.outbound->trust(baseURL);
  return options;
}

}  // namespace

Result<SkillListing> parseSkillListing(std::string_view json) {
  auto j = parseJson(json);
  if (!j) return fail(j.error());
  return readListing(*j);
}

Result<MirrorSearchResult> parseMirrorSearchResult(std::string_view json) {
  auto j = parseJson(json);
  if (!j) return fail(j.error());
  MirrorSearchResult out;
  if (j->is_null()) return out;
  if (!j->is_object()) {
    return fail(platform::sprintf("json: cannot unmarshal %s into Go value of type market.MirrorSearchResult",
                                  platform::json::typeName(*j)));
  }
  if (const Json* skills = platform::json::findKey(*j, "Skills"); skills && !skills->is_null()) {
    if (!skills->is_array()) {
      return fail(platform::sprintf(
          "json: cannot unmarshal %s into Go struct field MirrorSearchResult.Skills of type []market.SkillListing",
          platform::json::typeName(*skills)));
    }
    for (const Json& item : *skills) {
      auto l = readListing(item);
      // One bad entry fails the whole answer, good entries before it included.
      if (!l) return fail(l.error());
      out.Skills.push_back(std::move(*l));
    }
  }
  if (auto r = platform::json::readField(*j, "Total", out.Total); !r) return fail(r.error());
  return out;
}

std::vector<SkillListing> convertMirrorSkills(const std::vector<SkillListing>& skills) {
  std::vector<SkillListing> out;
  out.reserve(skills.size());
  for (const auto& s : skills) {
    // Filled field by field, not copied: the market's own Tags stay behind too, and a field added
    // to SkillListing must be added here to reach search results.
    SkillListing l;
    l.ID = s.ID;
    l.Name = s.Name;
    l.Description = s.Description;
    l.Rating = s.Rating;
    l.InstallCount = s.InstallCount;
    l.IconURL = s.IconURL;
    l.Version = s.Version;
    l.SKILLMD = s.SKILLMD;
    l.CreatedAt = s.CreatedAt;
    l.UpdatedAt = s.UpdatedAt;
    if (!s.Author.empty()) {
      l.Author = s.Author;
    } else if (s.Slug.find("clawhub/") != std::string::npos) {
      l.Author = "ClawHub";
    } else if (s.Slug.find("volcengine/") != std::string::npos) {
      l.Author = "火山引擎";
    } else {
      l.Author = "社区";
    }
    // Every piece as it stands between the commas, blanks kept.
    if (!s.Keywords.empty()) {
      std::size_t start = 0;
      for (;;) {
        const std::size_t comma = s.Keywords.find(',', start);
        // For the last piece comma is npos, and substr cuts the huge count to what remains. "a,,b"
        // gives "a", "" and "b"; "a," gives "a" and "".
        l.Tags.push_back(s.Keywords.substr(start, comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    }
    out.push_back(std::move(l));
  }
  return out;
}

ClawHubRuntime ClawHubRuntime::process() {
  ClawHubRuntime r;
  r.print = [](std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    // Flushed per line so that it shows at once even when standard output is a pipe and buffered
    // in blocks.
    std::fflush(stdout);
  };
  return r;
}

http::Options ClawHubClient::defaultHttpOptions() {
  http::Options o;
  o.timeout = kClawHubTimeout;
  o.maxBodyBytes = kMaxAnswerBytes;
  // Past 32 << 20 = 33,554,432 bytes the request fails, so a truncated archive is not taken for a
  // whole one.
  o.overLimit = http::OverLimit::Fail;
  return o;
}

// Members are initialized in the order the class declares them. baseURL_ must stay declared before
// http_, whose policy is built from the trimmed address.
ClawHubClient::ClawHubClient(std::string baseURL, ClawHubRuntime runtime, http::Options httpOptions)
    : baseURL_(trimBase(std::move(baseURL))),
      runtime_(std::move(runtime)),
      http_(underOutboundPolicy(std::move(httpOptions), baseURL_)) {}

Result<std::vector<SkillListing>> ClawHubClient::SearchSkills(std::string_view query, int limit,
                                                             std::optional<int> offset) const {
  const int from = offset && *offset >= 1 ? *offset : 0;
  if (limit <= 0) limit = kDefaultSearchLimit;
  if (limit > kMaxSearchLimit) limit = kMaxSearchLimit;
  const std::string q = platform::queryEscape(query);

  // An answer without skills counts as a failure, so it too leads to the second request. Each try
  // has its own time-out: with the default 30 seconds, a call can last about 60.
  auto first = searchViaURL(platform::sprintf("%s/v1/skills?q=%s&limit=%d&offset=%d", baseURL_, q, limit, from));
  if (first) return first;
  // The first error goes to the console alone, since the caller gets the second. print must be
  // set, as calling an empty std::function throws.
  runtime_.print(platform::sprintf("[clawhub] /v1/skills failed: %v\n", first.error()));

  auto second = searchViaURL(platform::sprintf("%s/skills?q=%s&limit=%d&offset=%d", baseURL_, q, limit, from));
  if (second) return second;
  runtime_.print(platform::sprintf("[clawhub] /skills fallback failed: %v\n", second.error()));
  return second;
}

Result<SkillListing> ClawHubClient::GetSkill(std::string_view id) const {
  const std::string segment = skillIdSegment(id);
  // Any failure, a 404 included, moves on to the second path, and the first error is dropped.
  if (auto first = getSkillFromURL(platform::sprintf("%s/v1/skills/%s", baseURL_, segment))) return first;
  return getSkillFromURL(platform::sprintf("%s/skills/%s", baseURL_, segment));
}

Result<std::string> ClawHubClient::DownloadSkill(std::string_view id) const {
  const std::string segment = skillIdSegment(id);
  if (auto first = downloadFromURL(platform::sprintf("%s/v1/skills/%s/download", baseURL_, segment))) return first;
  return downloadFromURL(platform::sprintf("%s/skills/%s/download", baseURL_, segment));
}

Result<std::string> ClawHubClient::GetSkillSKILLMD(std::string_view id) const {
  auto listing = GetSkill(id);
  if (!listing) return fail(listing.error());
  if (listing->SKILLMD.empty()) return fail(errorf("clawhub: skill %q has no SKILL.md content", id));
  return std::move(listing->SKILLMD);
}

Result<std::vector<SkillListing>> ClawHubClient::searchViaURL(const std::string& url) const {
  auto res = http_.send(platform::Context::Background(), get(url, "application/json"));
  if (!res) return fail(errorf("clawhub: request failed: %w", res.error()));
  if (res->status != 200) return fail(errorf("clawhub: unexpected status %d: %s", res->status, res->body));
  auto result = parseMirrorSearchResult(res->body);
  // A decode error and an empty list share one text, so the caller cannot tell them apart.
  if (!result || result->Skills.empty()) return fail(Error("clawhub: no skills found"));
  return convertMirrorSkills(result->Skills);
}

Result<SkillListing> ClawHubClient::getSkillFromURL(const std::string& url) const {
  auto res = http_.send(platform::Context::Background(), get(url, "application/json"));
  if (!res) return fail(errorf("clawhub: request failed: %w", res.error()));
  // Tested before the general case to get its own text, which names the URL tried and not the id.
  if (res->status == 404) return fail(errorf("clawhub: skill %q not found", url));
  if (res->status != 200) return fail(errorf("clawhub: unexpected status %d: %s", res->status, res->body));
  auto listing = parseSkillListing(res->body);
  if (!listing) return fail(errorf("clawhub: decode failed: %w", listing.error()));
  return listing;
}

Result<std::string> ClawHubClient::downloadFromURL(const std::string& url) const {
  auto res = http_.send(platform::Context::Background(), get(url, "application/octet-stream"));
  if (!res) return fail(errorf("clawhub: download request failed: %w", res.error()));
  if (res->status != 200) return fail(errorf("clawhub: download failed status %d: %s", res->status, res->body));
  return std::move(res->body);
}

std::shared_ptr<ClawHubClient> NewClawHubClient(std::string baseURL, const platform::Endpoints& endpoints) {
  if (baseURL.empty()) baseURL = endpoints.url(platform::Endpoint::ClawHub);
  return std::make_shared<ClawHubClient>(std::move(baseURL));
}

std::string skillIdSegment(std::string_view id) {
  if (id == "." || id == "..") {
    std::string out;
    // One "%2E" for each dot, so ".." becomes "%2E%2E".
    for (std::size_t i = 0; i < id.size(); ++i) out += "%2E";
    return out;
  }
  return platform::pathSegmentEscape(id);
}

}  // namespace orbilune::market
