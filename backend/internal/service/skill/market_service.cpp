/*
 * Joins market listings with what is stored locally. Search and Get ask the client first and then
 * look each listing's name up in the repository; Install and the installed part of Status go
 * through the installer. No state is kept between calls, so every answer reflects the market and
 * the repository at that moment.
 */
#include "internal/service/skill/market_service.h"

#include <utility>

#include "internal/repository/skill_repository.h"

namespace orbilune::service::skill {

using platform::Result;

MarketService::MarketService(std::shared_ptr<const market::ClawHubClient> client,
                             std::shared_ptr<const MarketInstaller> installer,
                             std::shared_ptr<repository::SkillRepository> skills)
    : client_(std::move(client)), installer_(std::move(installer)), skills_(std::move(skills)) {}

std::optional<std::string> MarketService::installedSkillID(const platform::Context& ctx,
                                                           const std::string& name) const {
  // The result has two layers: the lookup can fail, or succeed without finding a row. Both must be
  // tested before the id is read.
  auto stored = skills_->GetByName(ctx, name);
  if (!stored || !*stored) return std::nullopt;
  return (*stored)->ID;
}

Result<std::vector<MarketSkill>> MarketService::Search(const platform::Context& ctx, std::string_view query,
                                                       int limit, int offset) const {
  auto listings = client_->SearchSkills(query, limit, offset);
  if (!listings) return platform::fail(listings.error());
  std::vector<MarketSkill> out;
  out.reserve(listings->size());
  for (auto& l : *listings) {
    // The name must be read before the listing is moved from on the next line. This costs one
    // repository lookup per listing.
    auto installed = installedSkillID(ctx, l.Name);
    out.push_back({std::move(l), std::move(installed)});
  }
  return out;
}

Result<MarketSkill> MarketService::Get(const platform::Context& ctx, std::string_view id) const {
  auto listing = client_->GetSkill(id);
  if (!listing) return platform::fail(listing.error());
  // Also done before the move below, because it reads the listing's name.
  auto installed = installedSkillID(ctx, listing->Name);
  return MarketSkill{std::move(*listing), std::move(installed)};
}

Result<InstallResult> MarketService::Install(const platform::Context& ctx, std::string_view id) const {
  return installer_->InstallFromMarket(ctx, id);
}

Result<MarketInstallStatus> MarketService::Status(const platform::Context& ctx, std::string_view id) const {
  auto listing = client_->GetSkill(id);
  if (!listing) return platform::fail(listing.error());
  // IsInstalled fetches the listing from the market again. If that second call fails, the status
  // still succeeds and shows no installed id.
  return MarketInstallStatus{listing->Name, installer_->IsInstalled(ctx, id)};
}

}  // namespace orbilune::service::skill
