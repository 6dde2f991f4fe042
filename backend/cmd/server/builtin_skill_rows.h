#pragma once
// The skills rows start-up keeps for the registry's built-ins: four of them
// have a YAML definition of their own, the others only a warning.

#include <map>
#include <string>

#include "pkg/platform/logger.h"

namespace orbilune::repository {
class SkillRepository;
}
namespace orbilune::service::skill {
class SkillSystem;
}  // namespace orbilune::service::skill

namespace orbilune::server {

// Skill id → its YAML definition text.
const std::map<std::string, std::string, std::less<>>& builtinSkillDefinitions();

// Creates the row of every registered skill that has none and a definition
// text; a row that exists is left as it is.
void ensureBuiltinSkillRows(const service::skill::SkillSystem& skills, repository::SkillRepository& rows,
                            const platform::Logger& log);

}  // namespace orbilune::server
