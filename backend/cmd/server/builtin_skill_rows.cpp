/*
 * Seeds the skills table from the skills the running system has registered. The loop walks the
 * registry, asks the repository for each ID, and creates a row only where the lookup succeeds,
 * finds nothing, and the definition map holds text under that ID. Trouble with one skill is logged
 * and the loop moves on, so the caller gets no error back.
 */
#include "cmd/server/builtin_skill_rows.h"

#include "internal/repository/skill_repository.h"
#include "internal/service/skill/skill_system.h"
#include "pkg/platform/context.h"

namespace orbilune::server {

// Keys must equal the registry's skill IDs, since the lookup below goes by ID and not by the name
// inside the YAML.
const std::map<std::string, std::string, std::less<>>& builtinSkillDefinitions() {
  static const std::map<std::string, std::string, std::less<>> definitions = {
      {"file_reader",
       "name: file_reader\n"
       "description: Reads local file content\n"
       "triggers:\n"
       "  - read file\n"
       "  - cat\n"
       "actions:\n"
       "  - name: read\n"
       "    handler: file_reader\n"
       "  - name: list_dir\n"
       "    handler: file_reader"},
      {"code_executor",
       "name: code_executor\n"
       "description: Executes code snippets\n"
       "triggers:\n"
       "  - run code\n"
       "  - execute code\n"
       "actions:\n"
       "  - name: execute\n"
       "    handler: code_executor\n"
       "  - name: validate\n"
       "    handler: code_executor\n"
       "  - name: list_languages\n"
       "    handler: code_executor"},
      {"web_search",
       "name: web_search\n"
       "description: Searches the internet via DuckDuckGo\n"
       "triggers:\n"
       "  - search\n"
       "  - google\n"
       "actions:\n"
       "  - name: search\n"
       "    handler: web_search"},
      {"shell_command",
       "name: shell_command\n"
       "description: Runs safe shell commands\n"
       "triggers:\n"
       "  - run command\n"
       "  - shell\n"
       "actions:\n"
       "  - name: run\n"
       "    handler: shell_command"},
  };
  return definitions;
}

void ensureBuiltinSkillRows(const service::skill::SkillSystem& skills, repository::SkillRepository& rows,
                            const platform::Logger& log) {
  const platform::Context bg = platform::Context::Background();
  const auto& definitions = builtinSkillDefinitions();
  for (const auto& skill : skills.List()) {
    const auto existing = rows.GetByID(bg, skill->ID);
    // A failed query is kept apart from a missing row: taking it for missing would try to create a
    // row that may already exist.
    if (!existing) {
      log.warn().err(existing.error()).str("skill_id", skill->ID).msg("failed to check existing skill");
      continue;
    }
    if (*existing) continue;
    const auto definition = definitions.find(skill->ID);
    // No row is created here, so the same warning returns on each run while the skill stays
    // registered without a text.
    if (definition == definitions.end()) {
      log.warn().str("skill_id", skill->ID).msg("no builtin definition for skill");
      continue;
    }
    // The registry names the row; the YAML text is only its definition.
    repository::Skill row;
    row.ID = skill->ID;
    row.Name = skill->Name;
    row.Description = skill->Description;
    row.Definition = definition->second;
    row.Enabled = true;
    if (auto created = rows.Create(bg, row); !created) {
      log.warn().err(created.error()).str("skill_id", skill->ID).msg("failed to create builtin skill");
    } else {
      log.info().str("skill_id", skill->ID).msg("builtin skill created");
    }
  }
}

}  // namespace orbilune::server
