#pragma once
// The registry's skill record: a named set of actions, each naming the
// handler that runs it.

#include <atomic>
#include <string>
#include <vector>

#include "pkg/platform/value.h"

namespace orbilune::service::skill {

struct SkillAction {
  std::string Name;
  std::string Handler;
  // Descriptive only: listed with the skill, never merged into a call's parameters.
  platform::Value::Map Config;
};

struct Skill {
  std::string ID;
  std::string Name;
  std::string Description;
  // Records are shared by everyone who holds them, so the flag changes
  // under their feet: atomic.
  std::atomic<bool> Enabled{false};
  std::vector<SkillAction> Actions;
  std::vector<std::string> Triggers;
  platform::Value::Map Metadata;

  Skill() = default;
  Skill(const Skill& other);
  Skill& operator=(const Skill& other);
};

// A skill as read from a market SKILL.md and stored as the JSON text of a
// skill row's definition.
struct SkillDefinition {
  std::string Name;
  std::string Description;
  std::vector<SkillAction> Actions;
  std::vector<std::string> Triggers;
  std::string Category;
  std::vector<std::string> Tags;
};

}  // namespace orbilune::service::skill
