#pragma once
// Turns every SKILL.md folder directly under a directory into a registry
// skill: one action per script in its scripts folder, or else one action
// that hands back its Markdown instructions.

#include <memory>
#include <optional>
#include <string>

#include "pkg/platform/error.h"
#include "pkg/platform/logger.h"
#include "pkg/skill/skill_md.h"

namespace orbilune::service::skill {

class SkillSystem;
struct Skill;

using OpenClawSkill = orbilune::skill::OpenClawSkill;

class OpenClawSkillLoader {
 public:
  OpenClawSkillLoader(std::shared_ptr<SkillSystem> skillSystem, const platform::Logger& logger);

  // The number of skills registered. A missing directory loads nothing and
  // is no error; a broken folder is logged and skipped. A folder's skill
  // replaces any skill of the same id, built-ins included, and of two
  // folders naming one skill the later in name order stays.
  platform::Result<int> LoadFromDirectory(const std::string& dir);

  // The folder's skill; none when it holds no SKILL.md.
  platform::Result<std::optional<OpenClawSkill>> parseSkillDir(const std::string& folder) const;
  // Builds the registry record and registers it; the record is returned.
  std::shared_ptr<const Skill> registerSkill(const OpenClawSkill& skill);

 private:
  std::shared_ptr<SkillSystem> skillSystem_;
  platform::Logger logger_;
};

OpenClawSkillLoader NewOpenClawSkillLoader(std::shared_ptr<SkillSystem> skillSystem, const platform::Logger& logger);

}  // namespace orbilune::service::skill
