#pragma once
// Installs a skill from the market: the listing, its SKILL.md (from the
// listing, the archive, or written from the listing), a skill row and a
// registry record.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "pkg/market/clawhub_client.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::repository {
class SkillRepository;
}

namespace orbilune::service::skill {

class SkillSystem;

inline constexpr int kInstallSearchLimit = 10;

struct InstallResult {
  std::string SkillID;
  std::string MarketID;
  std::string Name;
  std::string Description;
  std::string Message;
};

// {"skill_id","market_id","name","description","message"} in that order.
std::string installResultToJson(const InstallResult& result);

class MarketInstaller {
 public:
  MarketInstaller(std::shared_ptr<const market::ClawHubClient> marketClient,
                  std::shared_ptr<repository::SkillRepository> skillRepo, std::shared_ptr<SkillSystem> skillSystem);

  // The listing's name and description name the skill, whatever its
  // SKILL.md says. Errors read "market install: ...", except the one for a
  // name already stored ("skill %q is already installed (id=%s)"). A
  // SKILL.md past kMaxSkillMDBytes, whatever its source, is refused
  // ("market install: SKILL.md of skill %q exceeds 1048576 bytes") before
  // anything is read from it or stored.
  platform::Result<InstallResult> InstallFromMarket(const platform::Context& ctx, std::string_view marketID) const;
  // The stored skill's id when the market's listing names one; never fails.
  std::optional<std::string> IsInstalled(const platform::Context& ctx, std::string_view marketID) const;

 private:
  // The listing's own text, else the archive's, else one written for it.
  std::string skillMarkdown(const market::SkillListing& listing) const;

  std::shared_ptr<const market::ClawHubClient> marketClient_;
  std::shared_ptr<repository::SkillRepository> skillRepo_;
  std::shared_ptr<SkillSystem> skillSystem_;
};

std::shared_ptr<MarketInstaller> NewMarketInstaller(std::shared_ptr<const market::ClawHubClient> marketClient,
                                                    std::shared_ptr<repository::SkillRepository> skillRepo,
                                                    std::shared_ptr<SkillSystem> skillSystem);

}  // namespace orbilune::service::skill
