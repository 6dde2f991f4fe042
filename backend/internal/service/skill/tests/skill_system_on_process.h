#pragma once
// A skill system's options on this process's own OS: what the test left
// unset of the Env and the children becomes this process's Env as it is
// now and children started for real.

#include "internal/service/skill/skill_system.h"
#include "pkg/platform/env.h"
#include "pkg/platform/process/process.h"

namespace orbilune::service::skill {

inline SkillSystemOptions onThisProcess(SkillSystemOptions options = {}) {
  if (!options.env) options.env = platform::processEnv();
  if (!options.children.ready()) {
    options.children = tools::ChildEnvironment(options.env, platform::process::systemRunner());
  }
  return options;
}

}  // namespace orbilune::service::skill
