#pragma once
// The JSON form of a registry skill, as the skill routes list it: keys in
// field order, metadata and an action's config left out when empty, an
// empty action or trigger list written as null.

#include <string>

#include "internal/service/skill/skill.h"

namespace orbilune::service::skill {

std::string skillToJson(const Skill& skill);

}  // namespace orbilune::service::skill
