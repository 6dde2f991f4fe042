/*
 * Loads the agent templates from YAML and finds one by its exact name. LoadAgentTemplates reads
 * the text and passes it to TemplatesDecoder, whose decode overloads call each other from the
 * document down to the single fields.
 */
#include "internal/config/agent_templates.h"

#include "internal/config/file_text.h"
#include "pkg/platform/yaml/decoder.h"

ORBILUNE_YAML_TYPE_NAME(orbilune::config::AgentTemplate, "config.AgentTemplate")
ORBILUNE_YAML_TYPE_NAME(orbilune::config::AgentTemplatesConfig, "config.AgentTemplatesConfig")

namespace orbilune::config {

using platform::yaml::decodeYamlDocument;
using platform::yaml::YamlDecoder;

namespace {

// The using declaration keeps the base class's decode overloads visible; the ones declared here
// would otherwise hide them from the calls for plain fields.
class TemplatesDecoder : public YamlDecoder<TemplatesDecoder> {
 public:
  using YamlDecoder::decode;

  // Null in the file leaves the list absent, as a missing key does.
  void decode(const YAML::Node& n, std::optional<std::vector<std::string>>& out) {
    if (n.IsNull()) return out.reset();
    // The list is created before it is decoded, so an empty list in the file stays present and
    // differs from null.
    decode(n, out.emplace());
  }

  void decode(const YAML::Node& n, AgentTemplate& out) {
    record<AgentTemplate>(n, [&](std::string_view k, const YAML::Node& v) {
      if (k == "name") decode(v, out.Name);
      else if (k == "description") decode(v, out.Description);
      else if (k == "skills") decode(v, out.Skills);
      else if (k == "default_model") decode(v, out.DefaultModel);
      else if (k == "template_soul") decode(v, out.TemplateSoul);
      else if (k == "self_optimization") decode(v, out.SelfOptimization);
    });
  }

  void decode(const YAML::Node& n, AgentTemplatesConfig& out) {
    record<AgentTemplatesConfig>(n, [&](std::string_view k, const YAML::Node& v) {
      if (k == "templates") decode(v, out.Templates);
    });
  }
};

}  // namespace

std::optional<AgentTemplate> AgentTemplatesConfig::GetTemplate(std::string_view name) const {
  for (const auto& t : Templates) {
    if (t.Name == name) return t;
  }
  return std::nullopt;
}

platform::Result<AgentTemplatesConfig> LoadAgentTemplates(const std::filesystem::path& path) {
  auto text = readConfigFile(path);
  // There are two layers: a failed result is a read error, while a result holding an empty
  // optional is a missing file, which gives an empty list.
  if (!text) return platform::fail(text.error());
  AgentTemplatesConfig templates;
  if (!*text) return templates;
  if (auto decoded = decodeYamlDocument<TemplatesDecoder>(**text, templates); !decoded) {
    return platform::fail(decoded.error());
  }
  return templates;
}

}  // namespace orbilune::config
