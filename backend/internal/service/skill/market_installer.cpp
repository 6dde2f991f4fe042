/*
 * Installing runs from market search to text, checks, parse, database row and registry record, in
 * that order. Each step returns on failure, and the row is saved before the registry is touched,
 * so a skill that could not be stored is never registered. Row and record share one new id and
 * take their name and description from the listing, while actions and triggers come from the
 * parsed text. The installed check goes by the listing's name, as the duplicate check during an
 * install does.
 */
#include "internal/service/skill/market_installer.h"

#include <utility>

#include "internal/repository/skill_repository.h"
#include "internal/service/skill/market_archive.h"
#include "internal/service/skill/market_skill_md.h"
#include "internal/service/skill/skill_system.h"
#include "pkg/platform/format.h"
#include "pkg/platform/json/util.h"
#include "pkg/platform/text.h"

namespace orbilune::service::skill {

using platform::errorf;
using platform::fail;
using platform::Result;

std::string installResultToJson(const InstallResult& r) {
  // ordered_json keeps insertion order, so the order of these assignments is the order of the keys
  // in the output.
  nlohmann::ordered_json out;
  out["skill_id"] = r.SkillID;
  out["market_id"] = r.MarketID;
  out["name"] = r.Name;
  out["description"] = r.Description;
  out["message"] = r.Message;
  return platform::json::dumpJson(out);
}

MarketInstaller::MarketInstaller(std::shared_ptr<const market::ClawHubClient> marketClient,
                                 std::shared_ptr<repository::SkillRepository> skillRepo,
                                 std::shared_ptr<SkillSystem> skillSystem)
    : marketClient_(std::move(marketClient)), skillRepo_(std::move(skillRepo)), skillSystem_(std::move(skillSystem)) {}

std::string MarketInstaller::skillMarkdown(const market::SkillListing& listing) const {
  if (!listing.SKILLMD.empty()) return listing.SKILLMD;
  // A missing, broken or oversized archive is not an error: the written
  // text stands in for it.
  auto archive = marketClient_->DownloadSkill(listing.ID);
  if (!archive || archive->empty()) return generateSKILLMDFromListing(listing);
  // The default limits cap the entry at 1 MiB, the same figure as kMaxSkillMDBytes. The caller's
  // size check therefore matters for text that came from the listing or was written from it.
  auto text = extractSKILLMDFromTarGz(*archive);
  if (!text) return generateSKILLMDFromListing(listing);
  return std::move(*text);
}

Result<InstallResult> MarketInstaller::InstallFromMarket(const platform::Context& ctx,
                                                         std::string_view marketID) const {
  // The id serves as the search query, and only an exact id match among at most ten results
  // counts. listing then points into *found, which has to stay alive until the end of the
  // function.
  auto found = marketClient_->SearchSkills(marketID, kInstallSearchLimit);
  if (!found) return fail(errorf("market install: search failed: %w", found.error()));
  const market::SkillListing* listing = nullptr;
  for (const auto& l : *found) {
    if (l.ID == marketID) {
      listing = &l;
      break;
    }
  }
  if (!listing) return fail(errorf("market install: skill %q not found in search results", marketID));

  const std::string md = skillMarkdown(*listing);
  // Exactly 1048576 bytes still pass; one more is refused.
  if (md.size() > kMaxSkillMDBytes) {
    return fail(errorf("market install: SKILL.md of skill %q exceeds %d bytes", listing->Name,
                       static_cast<int64_t>(kMaxSkillMDBytes)));
  }

  // A failed lookup counts as no row; the unique name still guards the insert.
  if (auto existing = skillRepo_->GetByName(ctx, listing->Name); existing && *existing) {
    return fail(errorf("skill %q is already installed (id=%s)", listing->Name, (*existing)->ID));
  }
  // Reached when the archive holds a SKILL.md entry with no bytes. A listing's text is used only
  // when it is not empty, and generated text always has its fixed lines.
  if (md.empty()) return fail(errorf("market install: no SKILL.md available for skill %q", listing->Name));

  auto def = ParseSkillMD(md);
  if (!def) return fail(errorf("market install: parse SKILL.md: %w", def.error()));

  repository::Skill row;
  row.ID = platform::newUUIDv4();
  row.Name = listing->Name;
  row.Description = listing->Description;
  // The JSON keeps the name and description parsed from the text, which may differ from the
  // listing's in the columns above. Category and tags are stored only here; the registry record
  // below does not carry them.
  row.Definition = skillDefinitionToJson(*def);
  row.Enabled = true;
  if (auto saved = skillRepo_->Create(ctx, row); !saved) {
    return fail(errorf("market install: save skill: %w", saved.error()));
  }

  auto skill = std::make_shared<Skill>();
  skill->ID = row.ID;
  skill->Name = listing->Name;
  skill->Description = listing->Description;
  skill->Enabled = true;
  skill->Actions = def->Actions;
  skill->Triggers = def->Triggers;
  // The record is complete before it is handed over. skill is moved from here, so the result below
  // is built from row and listing.
  skillSystem_->Register(std::move(skill));

  return InstallResult{row.ID, std::string(marketID), listing->Name, listing->Description,
                       platform::sprintf("Successfully installed %q", listing->Name)};
}

std::optional<std::string> MarketInstaller::IsInstalled(const platform::Context& ctx, std::string_view marketID) const {
  // Looks up the listing by id, then the stored row by that listing's name. A market error, a
  // failed lookup and an absent row all give nullopt.
  auto listing = marketClient_->GetSkill(marketID);
  if (!listing) return std::nullopt;
  auto row = skillRepo_->GetByName(ctx, listing->Name);
  if (!row || !*row) return std::nullopt;
  return (*row)->ID;
}

std::shared_ptr<MarketInstaller> NewMarketInstaller(std::shared_ptr<const market::ClawHubClient> marketClient,
                                                    std::shared_ptr<repository::SkillRepository> skillRepo,
                                                    std::shared_ptr<SkillSystem> skillSystem) {
  return std::make_shared<MarketInstaller>(std::move(marketClient), std::move(skillRepo), std::move(skillSystem));
}

}  // namespace orbilune::service::skill
