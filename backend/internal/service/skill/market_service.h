#pragma once
// The skill market as its routes use it: search and single skills, each
// with the stored skill of its name when there is one, installs and the
// install status.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/service/skill/market_installer.h"
#include "pkg/market/clawhub_client.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::repository {
class SkillRepository;
}

namespace orbilune::service::skill {

// A market skill and the id of the stored skill of its name, if any.
struct MarketSkill {
  market::SkillListing listing;
  std::optional<std::string> installedID;
};

struct MarketInstallStatus {
  std::string name;
  std::optional<std::string> installedID;
};

class MarketService {
 public:
  MarketService(std::shared_ptr<const market::ClawHubClient> client, std::shared_ptr<const MarketInstaller> installer,
                std::shared_ptr<repository::SkillRepository> skills);

  // The client's errors pass through unchanged.
  platform::Result<std::vector<MarketSkill>> Search(const platform::Context& ctx, std::string_view query, int limit,
                                                    int offset) const;
  platform::Result<MarketSkill> Get(const platform::Context& ctx, std::string_view id) const;
  platform::Result<InstallResult> Install(const platform::Context& ctx, std::string_view id) const;
  // Fails only when the market does not give the skill.
  platform::Result<MarketInstallStatus> Status(const platform::Context& ctx, std::string_view id) const;

 private:
  // A failing lookup counts as not installed.
  std::optional<std::string> installedSkillID(const platform::Context& ctx, const std::string& name) const;

  const std::shared_ptr<const market::ClawHubClient> client_;
  const std::shared_ptr<const MarketInstaller> installer_;
  const std::shared_ptr<repository::SkillRepository> skills_;
};

}  // namespace orbilune::service::skill
