#pragma once
// The skill YAML definition: a whole YAML text that describes a skill's
// actions and parameters, as the skill generator writes it.

#include <string>
#include <string_view>
#include <vector>

#include "pkg/platform/error.h"
#include "pkg/platform/value.h"

namespace orbilune::skill {

struct Parameter {
  std::string Name;
  std::string Type;
  bool Required = false;
  platform::Value Default;
  std::string Description;
  std::vector<std::string> Enum;
};

struct SkillAction {
  std::string Name;
  std::string Description;
  std::string Handler;
  std::vector<Parameter> Parameters;
  platform::Value::Map Config;
};

struct SkillDefinition {
  std::string Name;
  std::string Description;
  std::vector<std::string> Triggers;
  std::vector<SkillAction> Actions;
  std::vector<Parameter> Parameters;
  std::vector<std::string> Dependencies;
  std::string OpenClawVersion;
};

// Stateless; a default-constructed parser is ready to use.
class SkillParser {
 public:
  // Reads text as YAML (keys not known are ignored), then validates it.
  platform::Result<SkillDefinition> ParseSkillMD(std::string_view text) const;
  // Reads the file at path, then ParseSkillMD.
  platform::Result<SkillDefinition> ParseFromFile(const std::string& path) const;
  // The first missing field, in the order name, description, actions and
  // each action's name and handler. Handler names are not checked against
  // the handlers that exist.
  platform::Result<void> validate(const SkillDefinition& def) const;
};

}  // namespace orbilune::skill
