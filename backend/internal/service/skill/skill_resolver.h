#pragma once
// The skill text a collaboration run plans with: the skill-search tool's
// finds, else the market's listings, else a skill the generator writes and
// that is saved as a row. Every outcome, failure included, is a text.

#include <functional>
#include <memory>
#include <string>

#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/logger.h"

namespace orbilune::market {
class ClawHubClient;
}
namespace orbilune::repository {
class SkillRepository;
}

namespace orbilune::service::skill {

class SkillSystem;
class SkillGenerator;

inline constexpr const char* kAutoGenerationFailedText =
    "No skills found and auto-generation failed. Proceeding without specific skill.";

// (context, requirement) → text; the error is always empty. Safe to call
// from several runs at once: it keeps no state and its peers guard theirs.
using SkillResolver = std::function<platform::Result<std::string>(const platform::Context&, const std::string&)>;

// Any peer may be absent; its step then finds nothing.
struct SkillResolverPeers {
  std::shared_ptr<SkillSystem> skills;
  platform::Logger logger;
  std::shared_ptr<const market::ClawHubClient> market;
  std::shared_ptr<const SkillGenerator> generator;
  std::shared_ptr<repository::SkillRepository> skillRepo;
};

SkillResolver NewSkillResolver(SkillResolverPeers peers);

}  // namespace orbilune::service::skill
