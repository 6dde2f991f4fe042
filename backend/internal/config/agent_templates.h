#pragma once
// The agent templates of configs/agent_templates.yaml: presets from which
// users create agents. Read once at start-up and never changed.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/platform/error.h"

namespace orbilune::config {

struct AgentTemplate {
  std::string Name;
  std::string Description;
  // Absent (and null) in the file stays absent, so the JSON can tell none
  // from an empty list.
  std::optional<std::vector<std::string>> Skills;
  std::string DefaultModel;
  std::string TemplateSoul;
  bool SelfOptimization = false;

  bool operator==(const AgentTemplate&) const = default;
};

struct AgentTemplatesConfig {
  std::vector<AgentTemplate> Templates;

  // A copy of the first template with this exact name.
  std::optional<AgentTemplate> GetTemplate(std::string_view name) const;
};

// A missing file gives no templates and no error; any other read error and
// every YAML error is returned.
platform::Result<AgentTemplatesConfig> LoadAgentTemplates(const std::filesystem::path& path);

// The template as the template list writes it: the keys are the field names
// themselves ("Name", "DefaultModel", ...), Skills null when absent.
std::string toJson(const AgentTemplate& tpl);

}  // namespace orbilune::config
