/*
 * Answers a lookup by skill id with a copy of the stored versions, made under a shared lock.
 */
#include "internal/service/skill/skill_version_history.h"

#include <mutex>

namespace orbilune::service::skill {

std::vector<SkillVersionHistory> SkillVersions::List(std::string_view skillID) const {
  std::shared_lock lock(mu_);
  const auto it = history_.find(skillID);
  if (it == history_.end()) return {};
  return it->second;
}

}  // namespace orbilune::service::skill
