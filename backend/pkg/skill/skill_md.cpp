#include "pkg/skill/skill_md.h"

#include "pkg/platform/format.h"
#include "pkg/platform/utf8.h"
#include "pkg/skill/yaml_reader.h"

namespace orbilune::skill {
namespace {

constexpr std::string_view kMarker = "---";

}  // namespace

platform::Result<OpenClawSkill> parseSKILLMd(std::string_view content) {
  if (!content.starts_with(kMarker)) return platform::fail("SKILL.md must start with YAML frontmatter (---)");
  const std::string_view rest = content.substr(kMarker.size());
  const auto end = rest.find(kMarker);
  if (end == std::string_view::npos) return platform::fail("SKILL.md missing closing ---");

  OpenClawSkill skill;
  auto root = parseYamlDocument(rest.substr(0, end));
  if (!root) return platform::fail(platform::errorf("failed to parse YAML frontmatter: %w", root.error()));
  YamlReader r;
  r.record(*root, "service.OpenClawSkill", [&](std::string_view key, const YAML::Node& v) {
    if (key == "name") {
      r.text(v, skill.Name);
    } else if (key == "description") {
      r.text(v, skill.Description);
    } else if (key == "triggers") {
      if (v.IsNull()) {
        skill.Triggers.reset();
      } else if (v.IsSequence()) {
        r.texts(v, skill.Triggers.emplace());
      } else {
        r.mismatch(v, "[]string");
      }
    } else if (key == "not_use_for") {
      r.text(v, skill.NotUseFor);
    }
  });
  if (auto decoded = r.result(); !decoded) {
    return platform::fail(platform::errorf("failed to parse YAML frontmatter: %w", decoded.error()));
  }
  if (skill.Name.empty()) return platform::fail("skill name is required");
  if (skill.Description.empty()) return platform::fail("skill description is required");
  skill.Body = std::string(platform::trimSpace(rest.substr(end + kMarker.size())));
  return skill;
}

}  // namespace orbilune::skill
