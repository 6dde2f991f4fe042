#include "internal/service/skill/skill_folder_handlers.h"

#include <string>

#include "internal/service/path_text.h"
#include "pkg/platform/format.h"
#include "pkg/platform/fs/file.h"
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

}  // namespace

// Runs the script through the shell tool, which applies its allow-list to
// the program word: "bash" is not on it, so shell scripts stay refused.
ToolResult executeOpenClawScript(const ToolCall& c) {
  const std::string scriptPath = textParam(c.params, "script_path");
  if (scriptPath.empty()) return platform::fail("script_path is required");
  std::string workDir = textParam(c.params, "working_dir");
  if (workDir.empty()) workDir = dirOfPath(scriptPath);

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
  auto result = (*shell)(ToolCall{c.ctx, {}, shellParams, c.root, c.self, c.dbQuery, c.table, c.env});
  if (!result) return platform::fail(platform::errorf("script execution failed: %w", result.error()));
  return result;
}

// The folder wins over a given body; SKILL.md is read on every call, so
// edits show at once.
ToolResult getOpenClawMarkdown(const ToolCall& c) {
  const std::string skillDir = textParam(c.params, "skill_dir");
  const std::string body = textParam(c.params, "body");
  if (!skillDir.empty()) {
    auto text = platform::fs::readFile(joinPath(skillDir, "SKILL.md"));
    if (!text) return platform::fail(platform::errorf("failed to read SKILL.md: %w", text.error()));
    auto parsed = orbilune::skill::parseSKILLMd(*text);
    if (!parsed) return platform::fail(platform::errorf("failed to parse SKILL.md: %w", parsed.error()));
    return platform::Value(platform::Value::Map{
        {"skill_dir", skillDir}, {"body", parsed->Body}, {"name", parsed->Name}, {"description", parsed->Description}});
  }
  if (!body.empty()) return platform::Value(platform::Value::Map{{"body", body}});
  return platform::fail("either skill_dir or body is required");
}

}  // namespace orbilune::service::skill
