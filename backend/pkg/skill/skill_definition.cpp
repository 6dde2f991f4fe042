#include "pkg/skill/skill_definition.h"

#include "pkg/platform/format.h"
#include "pkg/platform/fs/file.h"
#include "pkg/skill/yaml_reader.h"

namespace orbilune::skill {
namespace {

void readParameter(YamlReader& r, const YAML::Node& n, Parameter& p) {
  r.record(n, "skill.Parameter", [&](std::string_view key, const YAML::Node& v) {
    if (key == "name")
      r.text(v, p.Name);
    else if (key == "type")
      r.text(v, p.Type);
    else if (key == "required")
      r.flag(v, p.Required);
    else if (key == "default")
      r.any(v, p.Default);
    else if (key == "description")
      r.text(v, p.Description);
    else if (key == "enum")
      r.texts(v, p.Enum);
  });
}

void readParameters(YamlReader& r, const YAML::Node& n, std::vector<Parameter>& out) {
  if (n.IsNull()) out.clear();
  r.sequence(n, "[]skill.Parameter", [&](const YAML::Node& item) { readParameter(r, item, out.emplace_back()); });
}

void readAction(YamlReader& r, const YAML::Node& n, SkillAction& a) {
  r.record(n, "skill.SkillAction", [&](std::string_view key, const YAML::Node& v) {
    if (key == "name")
      r.text(v, a.Name);
    else if (key == "description")
      r.text(v, a.Description);
    else if (key == "handler")
      r.text(v, a.Handler);
    else if (key == "parameters")
      readParameters(r, v, a.Parameters);
    else if (key == "config")
      r.anyMap(v, a.Config);
  });
}

void readDefinition(YamlReader& r, const YAML::Node& n, SkillDefinition& d) {
  r.record(n, "skill.SkillDefinition", [&](std::string_view key, const YAML::Node& v) {
    if (key == "name") {
      r.text(v, d.Name);
    } else if (key == "description") {
      r.text(v, d.Description);
    } else if (key == "triggers") {
      r.texts(v, d.Triggers);
    } else if (key == "actions") {
      if (v.IsNull()) d.Actions.clear();
      r.sequence(v, "[]skill.SkillAction",
                 [&](const YAML::Node& item) { readAction(r, item, d.Actions.emplace_back()); });
    } else if (key == "parameters") {
      readParameters(r, v, d.Parameters);
    } else if (key == "dependencies") {
      r.texts(v, d.Dependencies);
    } else if (key == "openclaw_version") {
      r.text(v, d.OpenClawVersion);
    }
  });
}

}  // namespace

platform::Result<SkillDefinition> SkillParser::ParseSkillMD(std::string_view text) const {
  SkillDefinition def;
  auto root = parseYamlDocument(text);
  if (!root) return platform::fail(platform::errorf("failed to parse SKILL.md YAML: %w", root.error()));
  YamlReader reader;
  readDefinition(reader, *root, def);
  if (auto decoded = reader.result(); !decoded) {
    return platform::fail(platform::errorf("failed to parse SKILL.md YAML: %w", decoded.error()));
  }
  if (auto valid = validate(def); !valid) {
    return platform::fail(platform::errorf("invalid SKILL.md: %w", valid.error()));
  }
  return def;
}

platform::Result<SkillDefinition> SkillParser::ParseFromFile(const std::string& path) const {
  auto text = platform::fs::readFile(path);
  if (!text) return platform::fail(platform::errorf("failed to read SKILL.md file %q: %w", path, text.error()));
  return ParseSkillMD(*text);
}

platform::Result<void> SkillParser::validate(const SkillDefinition& def) const {
  if (def.Name.empty()) return platform::fail("name is required");
  if (def.Description.empty()) return platform::fail("description is required");
  if (def.Actions.empty()) return platform::fail("at least one action is required");
  for (std::size_t i = 0; i < def.Actions.size(); ++i) {
    if (def.Actions[i].Name.empty()) return platform::fail(platform::sprintf("action[%d]: name is required", i));
    if (def.Actions[i].Handler.empty()) return platform::fail(platform::sprintf("action[%d]: handler is required", i));
  }
  return {};
}

}  // namespace orbilune::skill
