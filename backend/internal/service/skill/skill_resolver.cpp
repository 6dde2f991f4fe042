/*
 * Tries the local skill system, then the market, then the generator, and stops at the first that
 * yields a text. The first two steps return nothing for a missing peer, a failed call and an empty
 * result alike, so a failure there just moves on to the next step. The generating step always
 * returns a text and so ends the chain; it is also the one that stores a row.
 */
#include "internal/service/skill/skill_resolver.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "internal/repository/skill_repository.h"
#include "internal/service/skill/skill_generator.h"
#include "internal/service/skill/skill_system.h"
#include "pkg/market/clawhub_client.h"
#include "pkg/platform/format.h"
#include "pkg/platform/text.h"
#include "pkg/platform/value.h"

namespace orbilune::service::skill {
namespace {

// Shared by the local and the market search.
constexpr int kSearchLimit = 5;

// The skill-search tool's non-empty result list, printed as %v prints it.
std::optional<std::string> localSkills(const SkillResolverPeers& p, const platform::Context& ctx,
                                       const std::string& query) {
  if (!p.skills) return std::nullopt;
  // The tool reads its limit as a real number only.
  const auto found = p.skills->Execute(ctx, "skill_searcher", "search",
                                       {{"query", query}, {"limit", static_cast<double>(kSearchLimit)}});
  // The map test comes before find, which looks up a key. A failed call, a result of another shape
  // and an empty list all count as nothing found.
  if (!found || !found->asMap()) return std::nullopt;
  const platform::Value* results = found->find("results");
  const platform::Value::List* list = results ? results->asList() : nullptr;
  if (!list || list->empty()) return std::nullopt;
  p.logger.info().str("query", query).i64("count", static_cast<int64_t>(list->size())).msg(
      "found skills in local system");
  return platform::formatV(*results);
}

std::optional<std::string> marketSkills(const SkillResolverPeers& p, const std::string& query) {
  // Logged before the peer is tested, so the line appears even when there is no market to search.
  p.logger.info().str("query", query).msg("no local skills found, searching market");
  if (!p.market) return std::nullopt;
  const auto listings = p.market->SearchSkills(query, kSearchLimit, 0);
  if (!listings || listings->empty()) return std::nullopt;
  std::string lines;
  for (const auto& l : *listings) {
    if (!lines.empty()) lines += '\n';
    // A listing named "pdf", described as "reads files", by "ann", becomes "- pdf: reads files (by
    // ann)".
    lines += platform::sprintf("- %s: %s (by %s)", l.Name, l.Description, l.Author);
  }
  p.logger.info().str("query", query).i64("count", static_cast<int64_t>(listings->size())).msg(
      "found skills in market");
  return "Market skills found:\n" + lines;
}

std::string generatedSkill(const SkillResolverPeers& p, const platform::Context& ctx, const std::string& query) {
  p.logger.info().str("query", query).msg("no market skills found, auto-generating skill");
  std::optional<GenerateResult> generated;
  if (p.generator) {
    // The language is fixed, so Chinese descriptions are asked for whatever language the query is
    // in.
    if (auto r = p.generator->Generate(ctx, {.UserDescription = query, .Language = "zh"}); r) generated = std::move(*r);
  }
  // Catches a missing generator or failed call, a result carrying its own Error, and one without a
  // definition. Past this test generated->Skill can be dereferenced.
  if (!generated || generated->Error || !generated->Skill) {
    p.logger.warn().str("query", query).msg("failed to auto-generate skill");
    return kAutoGenerationFailedText;
  }
  const auto& def = *generated->Skill;
  // A row only: the skill has no actions, so it is not registered.
  repository::Skill row;
  // A fresh id each time, so the same query generated twice does not reuse the earlier id.
  row.ID = platform::newUUIDv4();
  row.Name = def.Name;
  row.Description = def.Description;
  row.Enabled = true;
  // A missing repository is made into an error so that it shares the warning below. A failed save
  // does not change the answer, since the text needs only the definition.
  const auto saved = p.skillRepo ? p.skillRepo->Create(ctx, row)
                                 : platform::Result<void>(platform::fail("no skill repository"));
  if (!saved) {
    p.logger.warn().err(saved.error()).msg("failed to save auto-generated skill");
  } else {
    p.logger.info().str("skill", row.Name).str("id", row.ID).msg("auto-generated skill saved");
  }
  return platform::sprintf("Auto-generated skill: %s - %s", def.Name, def.Description);
}

}  // namespace

SkillResolver NewSkillResolver(SkillResolverPeers peers) {
  // The peers move into the function object, whose shared pointers keep them alive as long as a
  // copy of the resolver exists.
  return [p = std::move(peers)](const platform::Context& ctx,
                                const std::string& query) -> platform::Result<std::string> {
    if (auto local = localSkills(p, ctx, query)) return *local;
    if (auto listed = marketSkills(p, query)) return *listed;
    return generatedSkill(p, ctx, query);
  };
}

}  // namespace orbilune::service::skill
