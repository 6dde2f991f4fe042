/*
 * Builds a skill definition from YAML text in two stages: DefinitionDecoder fills the nested
 * records, then validate checks the fields that must be present. ParseFromFile reads the file and
 * hands its text to ParseSkillMD, which runs both stages and returns the definition only if both
 * succeed. A failure is wrapped with a prefix naming the stage it came from.
 */
#include "pkg/skill/skill_definition.h"

#include "pkg/platform/format.h"
#include "pkg/platform/fs/file.h"
#include "pkg/platform/yaml/decoder.h"

// These must stand at global scope and come before the decoder that uses them. A kind mismatch
// quotes the name, as in "into skill.Parameter".
ORBILUNE_YAML_TYPE_NAME(orbilune::skill::Parameter, "skill.Parameter")
ORBILUNE_YAML_TYPE_NAME(orbilune::skill::SkillAction, "skill.SkillAction")
ORBILUNE_YAML_TYPE_NAME(orbilune::skill::SkillDefinition, "skill.SkillDefinition")

namespace orbilune::skill {
namespace {

// Lists of records go back and forth: the base's list overload calls decode on this class for each
// item, which picks the record overload here. Without the using declaration these overloads would
// hide the base ones for texts, bools and lists.
class DefinitionDecoder : public platform::yaml::YamlDecoder<DefinitionDecoder> {
 public:
  using YamlDecoder::decode;

  void decode(const YAML::Node& n, Parameter& out) {
    record<Parameter>(n, [&](std::string_view k, const YAML::Node& v) {
      if (k == "name")
        decode(v, out.Name);
      else if (k == "type")
        decode(v, out.Type);
      else if (k == "required")
        decode(v, out.Required);
      else if (k == "default")
        decode(v, out.Default);
      else if (k == "description")
        decode(v, out.Description);
      else if (k == "enum")
        decode(v, out.Enum);
    });
  }

  void decode(const YAML::Node& n, SkillAction& out) {
    record<SkillAction>(n, [&](std::string_view k, const YAML::Node& v) {
      if (k == "name")
        decode(v, out.Name);
      else if (k == "description")
        decode(v, out.Description);
      else if (k == "handler")
        decode(v, out.Handler);
      else if (k == "parameters")
        decode(v, out.Parameters);
      else if (k == "config")
        decode(v, out.Config);
    });
  }

  void decode(const YAML::Node& n, SkillDefinition& out) {
    record<SkillDefinition>(n, [&](std::string_view k, const YAML::Node& v) {
      if (k == "name")
        decode(v, out.Name);
      else if (k == "description")
        decode(v, out.Description);
      else if (k == "triggers")
        decode(v, out.Triggers);
      else if (k == "actions")
        decode(v, out.Actions);
      else if (k == "parameters")
        decode(v, out.Parameters);
      else if (k == "dependencies")
        decode(v, out.Dependencies);
      else if (k == "openclaw_version")
        decode(v, out.OpenClawVersion);
    });
  }
};

}  // namespace

platform::Result<SkillDefinition> SkillParser::ParseSkillMD(std::string_view text) const {
  SkillDefinition def;
  if (auto decoded = platform::yaml::decodeYamlDocument<DefinitionDecoder>(text, def); !decoded) {
    return platform::fail(platform::errorf("failed to parse SKILL.md YAML: %w", decoded.error()));
  }
  // An empty document decodes without error and leaves def untouched, so required fields have to
  // be checked separately.
  if (auto valid = validate(def); !valid) {
    return platform::fail(platform::errorf("invalid SKILL.md: %w", valid.error()));
  }
  return def;
}

platform::Result<SkillDefinition> SkillParser::ParseFromFile(const std::string& path) const {
  auto text = platform::fs::readFile(path);
  // The path is added to read failures only; parse errors come back without it.
  if (!text) return platform::fail(platform::errorf("failed to read SKILL.md file %q: %w", path, text.error()));
  return ParseSkillMD(*text);
}

// Stops at the first problem, so one call reports one error. Action indexes count from 0: a second
// action lacking only its handler gives "action[1]: handler is required".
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
