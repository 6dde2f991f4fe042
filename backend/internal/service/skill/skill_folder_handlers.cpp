#include "internal/service/skill/skill_folder_handlers.h"

#include <cstdint>
#include <string>

#include "internal/service/common/path_text.h"
#include "internal/service/skill/skill_system.h"
#include "internal/service/skill/tools/workspace_root.h"
#include "pkg/platform/format.h"
#include "pkg/platform/fs/beneath.h"
#include "pkg/skill/skill_md.h"

namespace orbilune::service::skill {
namespace {

// A text parameter; missing or of another kind counts as empty.
std::string textParam(const Params& params, const char* key) {
  const auto it = params.find(key);
  if (it == params.end()) return {};
  const std::string* s = it->second.getString();
  return s ? *s : std::string();
}

constexpr std::uintmax_t kMaxSkillMdBytes = std::uintmax_t{1} << 20;

// One answer for every refusal, so a caller learns nothing of what lies
// outside the skills directory.
platform::Error skillMdNotFound() { return platform::Error("failed to read SKILL.md: not found"); }

// <skillDir>/SKILL.md, when skillDir lies in the skills directory: opened
// by handle below it, links kept inside, a regular file of at most 1 MiB.
platform::Result<std::string> readSkillMd(const ToolCall& c, const std::string& skillDir) {
  if (!c.self || c.self->skillsDirectory().empty()) return platform::fail(skillMdNotFound());
  if (skillDir.find('\0') != std::string::npos) return platform::fail(skillMdNotFound());
  const auto base = tools::absolutePath(c.self->skillsDirectory().string(), c.env);
  const auto dir = tools::absolutePath(skillDir, c.env);
  if (!base || !dir) return platform::fail(skillMdNotFound());
  const auto rel = tools::pathBelowRoot(*dir, *base);
  if (!rel) return platform::fail(skillMdNotFound());
  auto root = platform::fs::Beneath::open(*base);
  if (!root) return platform::fail(skillMdNotFound());
  auto text = root->readRegularFile(common::joinPath(*rel, "SKILL.md"), kMaxSkillMdBytes);
  if (!text) return platform::fail(skillMdNotFound());
  return text;
}

}  // namespace

// Runs the script through the shell tool, which applies its allow-list to
// the program word: "bash" is not on it, so shell scripts stay refused.
ToolResult executeOpenClawScript(const ToolCall& c) {
  const std::string scriptPath = textParam(c.params, "script_path");
  if (scriptPath.empty()) return platform::fail("script_path is required");
  std::string workDir = textParam(c.params, "working_dir");
  if (workDir.empty()) workDir = common::dirOfPath(scriptPath);

  const std::string type = textParam(c.params, "type");
  std::string program;
  if (type == "sh" || type == "bash") {
    program = "bash";
  } else if (type == "js" || type == "ts") {
    program = "node";
  } else if (type == "py") {
    program = "python";
  }
  platform::Value::List args;
  if (program.empty()) {
    program = scriptPath;  // run as its own program
  } else {
    args.emplace_back(scriptPath);
  }
  if (const auto it = c.params.find("args"); it != c.params.end()) {
    if (const auto* given = it->second.asList()) {
      for (const auto& item : *given) {
        if (item.getString()) args.push_back(item);
      }
    }
  }

  const Params shellParams{{"command", program}, {"args", platform::Value(std::move(args))}, {"cwd", workDir}};
  const ToolRow* shell = c.table.tool("shell_command");
  if (!shell) return platform::fail(platform::errorf("script execution failed: %w", toolNotAvailable("shell_command")));
  auto result = (*shell)(ToolCall{c.ctx, {}, shellParams, c.root, c.self, c.dbQuery, c.table, c.env, c.children});
  if (!result) return platform::fail(platform::errorf("script execution failed: %w", result.error()));
  return result;
}

// The folder wins over a given body; SKILL.md is read on every call, so
// edits show at once.
ToolResult getOpenClawMarkdown(const ToolCall& c) {
  const std::string skillDir = textParam(c.params, "skill_dir");
  const std::string body = textParam(c.params, "body");
  if (!skillDir.empty()) {
    auto text = readSkillMd(c, skillDir);
    if (!text) return platform::fail(text.error());
    auto parsed = orbilune::skill::parseSKILLMd(*text);
    if (!parsed) return platform::fail(platform::errorf("failed to parse SKILL.md: %w", parsed.error()));
    return platform::Value(platform::Value::Map{
        {"skill_dir", skillDir}, {"body", parsed->Body}, {"name", parsed->Name}, {"description", parsed->Description}});
  }
  if (!body.empty()) return platform::Value(platform::Value::Map{{"body", body}});
  return platform::fail("either skill_dir or body is required");
}

}  // namespace orbilune::service::skill
