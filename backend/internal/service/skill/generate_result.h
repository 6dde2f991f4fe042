#pragma once
// What the skill generator makes of one model reply, and where its console
// lines go; the generator and the reply reader share these.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/platform/error.h"
#include "pkg/skill/skill_definition.h"

namespace orbilune::service::skill {

// Receives one console line with its "\n"; the factory's progress lines go
// to the console, not to the structured log.
using ConsoleLine = std::function<void(std::string_view line)>;

struct GenerateResult {
  std::optional<orbilune::skill::SkillDefinition> Skill;
  // File name → content; empty when the reply held no readable file list.
  std::map<std::string, std::string> Code;
  std::string SkillYAML;  // the YAML text that was parsed
  // Carried for callers (the critic's verdict, a caller's failure);
  // Generate leaves them unset.
  bool PassesCrit = false;
  std::vector<std::string> CritIssues;
  std::optional<platform::Error> Error;
};

}  // namespace orbilune::service::skill
