/*
 * Cuts a SKILL.md text at its first two "---" markers, decodes the part between them as YAML into
 * an OpenClawSkill and keeps the rest as the body. Decoding comes before the required-field
 * checks, so a YAML error is reported ahead of a missing name or description.
 */
#include "pkg/skill/skill_md.h"

#include "pkg/platform/format.h"
#include "pkg/platform/utf8.h"
#include "pkg/platform/yaml/decoder.h"

ORBILUNE_YAML_TYPE_NAME(orbilune::skill::OpenClawSkill, "service.OpenClawSkill")

namespace orbilune::skill {
namespace {

constexpr std::string_view kMarker = "---";

// The using declaration keeps the base's overloads visible: the decode declared here would
// otherwise hide them from the string and list calls.
class FrontMatterDecoder : public platform::yaml::YamlDecoder<FrontMatterDecoder> {
 public:
  using YamlDecoder::decode;

  void decode(const YAML::Node& n, OpenClawSkill& out) {
    record<OpenClawSkill>(n, [&](std::string_view k, const YAML::Node& v) {
      if (k == "name") {
        decode(v, out.Name);
      } else if (k == "description") {
        decode(v, out.Description);
      } else if (k == "triggers") {
        // Only a list makes the key present; null leaves it absent.
        std::vector<std::string> triggers;
        decode(v, triggers);
        if (v.IsSequence()) out.Triggers = std::move(triggers);
        if (v.IsNull()) out.Triggers.reset();
      } else if (k == "not_use_for") {
        decode(v, out.NotUseFor);
      }
    });
  }
};

}  // namespace

platform::Result<OpenClawSkill> parseSKILLMd(std::string_view content) {
  if (!content.starts_with(kMarker)) return platform::fail("SKILL.md must start with YAML frontmatter (---)");
  const std::string_view rest = content.substr(kMarker.size());
  const auto end = rest.find(kMarker);
  if (end == std::string_view::npos) return platform::fail("SKILL.md missing closing ---");

  OpenClawSkill skill;
  if (auto decoded = platform::yaml::decodeYamlDocument<FrontMatterDecoder>(rest.substr(0, end), skill); !decoded) {
    return platform::fail(platform::errorf("failed to parse YAML frontmatter: %w", decoded.error()));
  }
  if (skill.Name.empty()) return platform::fail("skill name is required");
  if (skill.Description.empty()) return platform::fail("skill description is required");
  skill.Body = std::string(platform::trimSpace(rest.substr(end + kMarker.size())));
  return skill;
}

}  // namespace orbilune::skill
