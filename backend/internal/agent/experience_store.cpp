/*
 * Stores finished work as rows through the experience repository and finds rows again by text.
 * Each database method builds its own repository and a context with its own time limit, so calls
 * share only the members set at construction. Search leaves the matching to the repository, while
 * GetRelevant fetches a pool and ranks it here: tokenize cuts both texts into words and
 * scoreOverlap counts the shared ones.
 */
#include "internal/agent/experience_store.h"

#include <chrono>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include "internal/repository/experience_repository.h"
#include "pkg/platform/context.h"
#include "pkg/platform/format.h"
#include "pkg/platform/json/util.h"
#include "pkg/platform/text.h"

namespace orbilune::agent {

using platform::Result;

namespace {

// Bounds one whole method call: in GetRelevant the listing and the frequency updates after it
// share these 5 seconds.
constexpr auto kCallTimeout = std::chrono::seconds(5);
constexpr int kDefaultSearchLimit = 10;
constexpr int kRelevantPool = 50;
constexpr std::size_t kRelevantMax = 5;

struct Scored {
  std::string content;
  int score = 0;
  model::ExperienceItem exp;
};

}  // namespace

ExperienceStore::ExperienceStore(std::string agentID, std::shared_ptr<platform::orm::Db> db, platform::Logger logger,
                                 std::shared_ptr<const platform::WallClock> clock)
    : agentID_(std::move(agentID)), db_(std::move(db)), clock_(std::move(clock)), logger_(std::move(logger)) {}

Result<void> ExperienceStore::Add(const std::string& agentID, const std::string& content,
                                  const platform::Value::Map& metadata) {
  // An agent "a1" with the metadata key "lang" is stored with the tags ["a1","lang"].
  nlohmann::json tags = nlohmann::json::array({agentID});
  for (const auto& [key, value] : metadata) tags.push_back(key);

  model::ExperienceItem item;
  item.ID = platform::newUUIDv4();
  item.Type = "success";
  item.Category = "agent";
  item.Content = content;
  item.Tags = platform::json::dumpJson(tags);

  auto [ctx, cancel] = platform::WithTimeout(platform::Context::Background(), kCallTimeout);
  auto created = repository::NewExperienceRepository(db_, clock_)->Create(ctx, item);
  cancel();
  if (!created) return platform::fail(platform::errorf("ExperienceRepository.Create: %w", created.error()));
  logger_.debug().str("agent_id", agentID).str("exp_id", item.ID).msg("experience added");
  return {};
}

Result<std::vector<std::string>> ExperienceStore::Search(const std::string&, const std::string& query, int limit) {
  if (limit <= 0) limit = kDefaultSearchLimit;
  auto [ctx, cancel] = platform::WithTimeout(platform::Context::Background(), kCallTimeout);
  auto found = repository::NewExperienceRepository(db_, clock_)->Search(ctx, query, limit);
  cancel();
  if (!found) return platform::fail(platform::errorf("ExperienceRepository.Search: %w", found.error()));
  std::vector<std::string> contents;
  contents.reserve(found->size());
  for (auto& item : *found) contents.push_back(std::move(item.Content));
  return contents;
}

Result<std::vector<std::string>> ExperienceStore::GetRelevant(const std::string&, const std::string& text) {
  const std::vector<std::string> tokens = tokenize(text);
  // A text without a token, such as one wholly in Chinese, gives an empty list without touching
  // the database.
  if (tokens.empty()) return std::vector<std::string>{};

  auto [ctx, cancel] = platform::WithTimeout(platform::Context::Background(), kCallTimeout);
  const auto repo = repository::NewExperienceRepository(db_, clock_);
  auto items = repo->ListByType(ctx, "", kRelevantPool);
  if (!items) {
    cancel();
    return platform::fail(platform::errorf("ListByType: %w", items.error()));
  }

  std::vector<Scored> kept;
  for (auto& item : *items) {
    const int score = scoreOverlap(item.Content, tokens);
    // The initialisers run left to right, so Content is copied before item is moved from; exp has
    // to stay the last member.
    if (score > 0) kept.push_back(Scored{item.Content, score, std::move(item)});
  }
  // This exchange order decides which of equal scores come first.
  for (std::size_t i = 0; i + 1 < kept.size(); ++i) {
    // Not stable: A, B and C scoring 1, 1 and 2 become C, B, A, since C changes places with A.
    for (std::size_t j = i + 1; j < kept.size(); ++j) {
      if (kept[j].score > kept[i].score) std::swap(kept[i], kept[j]);
    }
  }

  std::vector<std::string> contents;
  for (std::size_t i = 0; i < kept.size() && i < kRelevantMax; ++i) {
    (void)repo->IncrementFrequency(ctx, kept[i].exp.ID);  // best effort
    contents.push_back(std::move(kept[i].content));
  }
  // Only now, because the frequency updates above still run on ctx.
  cancel();
  return contents;
}

std::vector<std::string> tokenize(std::string_view text) {
  std::vector<std::string> tokens;
  std::string run;
  const auto endRun = [&] {
    // "Fix DB-api v2" gives "fix" and "api"; "db" and "v2" are too short.
    if (run.size() > 2) tokens.push_back(run);
    run.clear();
  };
  for (const char raw : text) {
    // Bytes of multi-byte characters are never ASCII, so they end a run too.
    const char c = (raw >= 'A' && raw <= 'Z') ? static_cast<char>(raw - 'A' + 'a') : raw;
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      run.push_back(c);
    } else {
      endRun();
    }
  }
  // Closes a run that reaches the end of the text, where no separator follows.
  endRun();
  return tokens;
}

int scoreOverlap(std::string_view content, const std::vector<std::string>& queryTokens) {
  const std::vector<std::string> words = tokenize(content);
  const std::set<std::string, std::less<>> present(words.begin(), words.end());
  int score = 0;
  // The set holds content's words once, but repeats in the query count: "api", "api", "test"
  // against "API docs" scores 2.
  for (const auto& token : queryTokens) {
    if (present.contains(token)) ++score;
  }
  return score;
}

}  // namespace orbilune::agent
