#pragma once
// The skill market's client: search, one skill's listing and its archive.
// Every request is tried under /v1 first and then once under the bare path;
// none takes the caller's context, each is bounded by the client's own
// time-out. Every request goes out under the outbound policy
// (httpclient/outbound_policy.h) with the configured address's origin
// trusted: a redirect elsewhere must lead to a public address.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/platform/endpoints.h"
#include "pkg/platform/env.h"
#include "pkg/platform/error.h"
#include "pkg/platform/httpclient/client.h"

namespace orbilune::market {

inline constexpr std::chrono::seconds kClawHubTimeout{30};
inline constexpr int kDefaultSearchLimit = 20;
inline constexpr int kMaxSearchLimit = 100;
// A market answer, archive or JSON, past this many bytes fails rather than
// filling memory.
inline constexpr std::size_t kMaxAnswerBytes = 32u << 20;

// One market skill, as the market's PascalCase JSON names it (in brackets
// where the key differs from the field).
struct SkillListing {
  std::string ID;           // Id
  std::string Name;
  std::string Description;
  std::string Author;       // SourceType
  std::vector<std::string> Tags;
  std::string Keywords;     // comma-separated
  double Rating = 0;        // EvaluationScore
  int64_t InstallCount = 0; // DownloadCount
  std::string IconURL;      // IconUrl
  std::string Version;
  std::string SKILLMD;      // SkillMarkdown
  std::string CreatedAt;
  std::string UpdatedAt;
  std::string Slug;
};

struct MirrorSearchResult {
  std::vector<SkillListing> Skills;
  int64_t Total = 0;
};

// The market's JSON, keys matched exactly or else without regard to case;
// a value of the wrong type fails the whole read.
platform::Result<SkillListing> parseSkillListing(std::string_view json);
platform::Result<MirrorSearchResult> parseMirrorSearchResult(std::string_view json);

// A search result as the server shows it: the author from the slug when the
// market names no source, the keywords as tags, keywords and slug cleared.
std::vector<SkillListing> convertMirrorSkills(const std::vector<SkillListing>& skills);

// Where the client's console lines go; tests put their own in.
struct ClawHubRuntime {
  // Writes one line (with its "\n"); default: standard output.
  std::function<void(std::string_view)> print;

  static ClawHubRuntime process();
};

class ClawHubClient {
 public:
  // baseURL as configured; a trailing "/v1", then a trailing "/", is cut.
  // http gets an outbound policy (its own, if set) that trusts baseURL.
  explicit ClawHubClient(std::string baseURL, ClawHubRuntime runtime = ClawHubRuntime::process(),
                         platform::httpclient::Options http = defaultHttpOptions());

  // limit 0 or less asks for 20, over 100 for 100; an offset below 1 is 0.
  // Nothing found is an error, never an empty list.
  platform::Result<std::vector<SkillListing>> SearchSkills(std::string_view query, int limit,
                                                          std::optional<int> offset = std::nullopt) const;
  // The listing as the market wrote it (not converted).
  platform::Result<SkillListing> GetSkill(std::string_view id) const;
  platform::Result<std::string> DownloadSkill(std::string_view id) const;
  platform::Result<std::string> GetSkillSKILLMD(std::string_view id) const;

  const std::string& baseURL() const { return baseURL_; }

  static platform::httpclient::Options defaultHttpOptions();

 private:
  platform::Result<std::vector<SkillListing>> searchViaURL(const std::string& url) const;
  platform::Result<SkillListing> getSkillFromURL(const std::string& url) const;
  platform::Result<std::string> downloadFromURL(const std::string& url) const;

  std::string baseURL_;
  ClawHubRuntime runtime_;
  platform::httpclient::Client http_;
};

// The client for the configured address; an empty one means the market's
// public API from the endpoint table.
std::shared_ptr<ClawHubClient> NewClawHubClient(std::string baseURL,
                                                const platform::Endpoints& endpoints = platform::processEndpoints());

// The id as one path segment: "/", "?" and "#" are encoded, and so are the
// dots of "." and "..", which the transport would otherwise resolve.
std::string skillIdSegment(std::string_view id);

}  // namespace orbilune::market
