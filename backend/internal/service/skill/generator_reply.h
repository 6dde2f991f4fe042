#pragma once
// Reading the skill generator's model reply: models wrap the YAML in
// fences, front matter or nothing at all, so each form is tried in turn.

#include <string>
#include <string_view>

#include "internal/service/skill/generate_result.h"
#include "pkg/platform/error.h"
#include "pkg/skill/skill_definition.h"

namespace orbilune::service::skill {

// The definition, the code files and the YAML text read from reply.
platform::Result<GenerateResult> parseLLMOutput(std::string_view reply, const orbilune::skill::SkillParser& parser,
                                                const ConsoleLine& console);

// The YAML text of reply, trying in order: a ```yaml fence, an unlabelled
// fence up to "---", leading front matter, and the lines from "name:" on.
// Empty (after a console line) when none fits.
std::string extractYAMLContent(std::string_view reply, const ConsoleLine& console);

// text without one leading and one trailing "---" and surrounding white
// space; backtick fences stay.
std::string stripMarkers(std::string_view text);

// The file-list text: what follows "FILES" when it starts with "[", else
// (without "FILES") the inside of a ```json fence; empty when neither.
std::string extractFilesJSON(std::string_view reply);

}  // namespace orbilune::service::skill
