#pragma once
// The market's Markdown SKILL.md: capitalised "Name:" lines and "## Actions"
// / "## Triggers" sections. A format of its own, not the YAML front matter
// that skill folders use.

#include <cstddef>
#include <string>
#include <string_view>

#include "internal/service/skill/skill.h"
#include "pkg/market/clawhub_client.h"
#include "pkg/platform/error.h"

namespace orbilune::service::skill {

// A market SKILL.md is read only up to this size (the archive's entry has
// the same cap), and gives at most this many actions, triggers and tags:
// a listing is the market's to write, and every entry becomes memory, a
// stored row and work on every trigger match.
inline constexpr std::size_t kMaxSkillMDBytes = 1u << 20;
inline constexpr std::size_t kMaxSkillMDEntries = 1000;

// Reads the text line by line; only the name is required. Tags keep what
// stands between the commas, brackets included ("[a, b]" -> "[a", " b]").
// Past kMaxSkillMDEntries actions, triggers or tags it fails ("ParseSkillMD:
// more than 1000 actions") without reading on.
platform::Result<SkillDefinition> ParseSkillMD(std::string_view content);

// The SKILL.md written for a listing the market gave no text or archive
// for: one "default" action, and triggers from the description or, failing
// that, the name.
std::string generateSKILLMDFromListing(const market::SkillListing& listing);

// The definition as a skill row stores it: keys in field order, category
// and tags left out when empty, empty action and trigger lists as [].
std::string skillDefinitionToJson(const SkillDefinition& definition);

}  // namespace orbilune::service::skill
