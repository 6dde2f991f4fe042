/*
 * Scans the direct subfolders of a directory, reads each one's SKILL.md and registers the result
 * with the skill system. Each folder goes through parseSkillDir, which reads the text and fills in
 * the paths, and then registerSkill, which builds the record and its actions. Trouble in one
 * folder is logged and the scan moves on; only failing to read the directory itself ends the load
 * with an error.
 */
#include "internal/service/skill/openclaw_skill_loader.h"

#include <algorithm>
#include <vector>

#include "internal/service/common/path_text.h"
#include "internal/service/skill/skill_system.h"
#include "internal/service/skill/skill_triggers.h"
#include "pkg/platform/format.h"
#include "pkg/platform/fs/directory.h"
#include "pkg/platform/fs/file.h"
#include "pkg/platform/unicode/case_map.h"

namespace orbilune::service::skill {
namespace {

// Lower case and with the dot, because scriptActions compares them with a lowered extension that
// still has its dot.
constexpr std::string_view kScriptExtensions[] = {".py", ".sh", ".bash", ".js", ".ts"};

// The extension: from the last "." of the name on, or "" without a dot.
std::string_view extensionOf(std::string_view name) {
  // "a.tar.gz" gives ".gz", and a name ending in a dot gives just ".".
  const auto dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

// One action per accepted script, in name order.
std::vector<SkillAction> scriptActions(const std::string& scriptsDir) {
  std::vector<SkillAction> actions;
  if (!platform::fs::stat(scriptsDir)) return actions;
  auto entries = platform::fs::readDir(scriptsDir);
  if (!entries) return actions;  // a scripts file, or an unreadable folder: no scripts
  for (const auto& e : *entries) {
    // Subfolders are not searched, and names starting with a dot are passed over even when the
    // extension fits.
    if (e.isDirectory || e.name.starts_with('.')) continue;
    const std::string ext = platform::toLowerUnicode(extensionOf(e.name));
    if (std::find(std::begin(kScriptExtensions), std::end(kScriptExtensions), ext) == std::end(kScriptExtensions)) {
      continue;
    }
    // Only a lower-case extension comes off: "Run.PY" keeps its whole name.
    std::string name = e.name;
    if (name.ends_with(ext)) name.resize(name.size() - ext.size());
    // The path uses the file's name as it stands on disk, and the type is the lowered extension
    // without its dot: "build.sh" gives the action "build" with type "sh". "run.py" and "run.sh"
    // both give "run" and differ in type and path.
    actions.push_back(SkillAction{
        .Name = std::move(name),
        .Handler = "openclaw_script",
        .Config = {{"script_path", common::joinPath(scriptsDir, e.name)}, {"type", ext.substr(1)}},
    });
  }
  return actions;
}

}  // namespace

OpenClawSkillLoader::OpenClawSkillLoader(std::shared_ptr<SkillSystem> skillSystem, const platform::Logger& logger)
    : skillSystem_(std::move(skillSystem)), logger_(logger.with("component", "skill_loader")) {}

OpenClawSkillLoader NewOpenClawSkillLoader(std::shared_ptr<SkillSystem> skillSystem, const platform::Logger& logger) {
  return OpenClawSkillLoader(std::move(skillSystem), logger);
}

platform::Result<int> OpenClawSkillLoader::LoadFromDirectory(const std::string& dir) {
  auto entries = platform::fs::readDir(dir);
  if (!entries) {
    // Must be tested before the general failure below, so that a missing directory counts as zero
    // skills and not as an error.
    if (platform::isNotExist(entries.error())) {
      logger_.debug().str("dir", dir).msg("skills directory does not exist");
      return 0;
    }
    return platform::fail(platform::errorf("failed to read skills directory: %w", entries.error()));
  }
  int loaded = 0;
  for (const auto& e : *entries) {
    if (!e.isDirectory) continue;
    const std::string folder = common::joinPath(dir, e.name);
    auto parsed = parseSkillDir(folder);
    if (!parsed) {
      logger_.warn().err(parsed.error()).str("skill_dir", folder).msg("failed to parse skill");
      continue;
    }
    // The outer result held no error but there is no skill: the folder has no SKILL.md. It is
    // skipped without a log line and not counted.
    if (!*parsed) continue;
    const OpenClawSkill& skill = **parsed;
    // The returned record supplies the trigger count for the log, since its triggers may have been
    // derived from the description and not listed in the file.
    const auto record = registerSkill(skill);
    logger_.info()
        .str("skill", skill.Name)
        .str("description", skill.Description)
        .str("dir", folder)
        .i64("triggers", static_cast<int64_t>(record->Triggers.size()))
        .msg("loaded OpenClaw skill");
    ++loaded;
  }
  return loaded;
}

platform::Result<std::optional<OpenClawSkill>> OpenClawSkillLoader::parseSkillDir(const std::string& folder) const {
  auto text = platform::fs::readFile(common::joinPath(folder, "SKILL.md"));
  if (!text) {
    // Only a missing file means "no skill here". Any other read error is returned, and
    // LoadFromDirectory logs it as a warning.
    if (platform::isNotExist(text.error())) return std::nullopt;
    return platform::fail(platform::errorf("failed to read SKILL.md: %w", text.error()));
  }
  auto parsed = orbilune::skill::parseSKILLMd(*text);
  if (!parsed) return platform::fail(platform::errorf("failed to parse SKILL.md: %w", parsed.error()));
  // The parser sees only the text, so the paths are added here. They are joined without checking
  // that the folders exist; scriptActions copes with a missing scripts folder.
  parsed->RootDir = folder;
  parsed->ScriptsDir = common::joinPath(folder, "scripts");
  parsed->RefsDir = common::joinPath(folder, "references");
  parsed->AssetsDir = common::joinPath(folder, "assets");
  return std::optional<OpenClawSkill>(std::move(*parsed));
}

std::shared_ptr<const Skill> OpenClawSkillLoader::registerSkill(const OpenClawSkill& skill) {
  auto record = std::make_shared<Skill>();
  // The name doubles as the id, unlike market installs, which get a new UUID. Two folders with the
  // same skill name therefore share one id.
  record->ID = skill.Name;
  record->Name = skill.Name;
  record->Description = skill.Description;
  record->Enabled.store(true);
  // A trigger list given in the file wins even when it is empty; the description is used only when
  // no list was given.
  record->Triggers = skill.Triggers ? *skill.Triggers : extractTriggersFromDescription(skill.Description);
  record->Actions = scriptActions(skill.ScriptsDir);
  // Without an accepted script the skill still gets one action, which carries the Markdown body,
  // so a record never goes out with no actions.
  if (record->Actions.empty()) {
    record->Actions.push_back(SkillAction{
        .Name = "execute",
        .Handler = "openclaw_markdown",
        .Config = {{"skill_dir", skill.RootDir}, {"body", skill.Body}},
    });
  }
  record->Metadata = {
      {"source", "openclaw"},           {"skill_dir", skill.RootDir}, {"scripts", skill.ScriptsDir},
      {"references", skill.RefsDir},    {"assets", skill.AssetsDir},  {"body", skill.Body},
      {"not_use_for", skill.NotUseFor},
  };
  // Registered only once every field is filled in, as others may see the record from here on. The
  // pointer is passed without a move because it is also returned.
  skillSystem_->Register(record);
  return record;
}

}  // namespace orbilune::service::skill
