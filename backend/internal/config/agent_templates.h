#pragma once
// The agent templates of configs/agent_templates.yaml: presets from which
// users create agents. Read once at start-up and never changed.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "pkg/platform/error.h"
#include "pkg/platform/json/field.h"
#include "pkg/platform/json/record.h"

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

  // As the template list writes it: the keys are the field names themselves,
  // Skills null when absent.
  static constexpr auto kEscaping = platform::json::Escaping::Html;
  static constexpr auto fields() {
    namespace json = platform::json;
    return std::tuple{json::field("Name", &AgentTemplate::Name),
                      json::field("Description", &AgentTemplate::Description),
                      json::field("Skills", &AgentTemplate::Skills),
                      json::field("DefaultModel", &AgentTemplate::DefaultModel),
                      json::field("TemplateSoul", &AgentTemplate::TemplateSoul),
                      json::field("SelfOptimization", &AgentTemplate::SelfOptimization)};
  }
};

struct AgentTemplatesConfig {
  std::vector<AgentTemplate> Templates;

  // A copy of the first template with this exact name.
  std::optional<AgentTemplate> GetTemplate(std::string_view name) const;
};

// A missing file gives no templates and no error; any other read error and
// every YAML error is returned.
platform::Result<AgentTemplatesConfig> LoadAgentTemplates(const std::filesystem::path& path);

}  // namespace orbilune::config
