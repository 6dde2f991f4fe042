#pragma once
// SKILL.md: "---", YAML front matter, "---", then Markdown instructions.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/platform/error.h"

namespace orbilune::skill {

// A parsed SKILL.md folder. The directories are set by whoever read the
// folder; parseSKILLMd fills only the front matter and the body.
struct OpenClawSkill {
  std::string Name;
  std::string Description;
  // Absent when the front matter has no triggers key or a null one; an
  // explicit empty list stays an empty list.
  std::optional<std::vector<std::string>> Triggers;
  std::string NotUseFor;
  std::string Body;  // the text after the closing "---", trimmed
  std::string RootDir;
  std::string ScriptsDir;
  std::string RefsDir;
  std::string AssetsDir;
};

// The text must begin with "---" (not even white space or a byte-order mark
// before it); the front matter ends at the next "---" wherever it stands.
// name and description are required.
platform::Result<OpenClawSkill> parseSKILLMd(std::string_view content);

}  // namespace orbilune::skill
