/*
 * Holds start-up helpers that keep no state between calls and can be used independently of each
 * other. The directory search asks the file system about a fixed series of places, the key check
 * and its console warning work purely on what they are given, and the last function changes the
 * process's environment block. That last one has to run after the environment has been copied for
 * the server's own use, because the wiped values cannot be read from the block afterwards.
 */
#include "cmd/server/startup.h"

#include <algorithm>
#include <string>

#include "internal/service/skill/tools/child_environment.h"
#include "pkg/platform/environment.h"
#include "pkg/platform/fs/file.h"

namespace orbilune::server {

namespace fs = std::filesystem;

namespace {

// A status query on the joined path, as the lookup rules ask; no
// distinction between files and directories.
bool holds(const fs::path& dir, const fs::path& name) { return platform::fs::stat(dir / name).has_value(); }

}  // namespace

fs::path findConfigDir(const fs::path& exeDir) {
  const std::string last = exeDir.filename().string();
  fs::path candidate = exeDir;
  // Steps out of a source-tree layout: /srv/app/cmd gives /srv/app, and /srv/app/cmd/server gives
  // /srv/app too.
  if (last == "cmd") {
    candidate = exeDir / "..";
  } else if (last == "server") {
    candidate = exeDir / ".." / "..";
  }
  const fs::path parent = exeDir / "..";
  fs::path found = exeDir;
  // The first match wins, so a config.yaml beside the executable beats one in the parent, and both
  // beat configs/devteam.yaml. With no match the result is exeDir itself.
  if (holds(exeDir, "config.yaml")) {
    found = exeDir;
  } else if (holds(parent, "config.yaml")) {
    found = parent;
  } else if (holds(exeDir, fs::path("configs") / "devteam.yaml")) {
    found = exeDir;
  } else if (holds(candidate, "config.yaml")) {
    found = candidate;
  }
  // Callers log and join against this path; present it cleaned, as a
  // joined path would be ("/t/cfg/.." is "/t").
  fs::path clean = found.lexically_normal();
  // Normalising "/t/cfg/.." yields "/t/", whose file name is empty, so the trailing slash is cut
  // here. The root "/" has no relative part and stays whole.
  if (clean.has_relative_path() && clean.filename().empty()) clean = clean.parent_path();
  return clean;
}

bool apiKeyMissing(std::string_view envKey, std::string_view configuredKey) {
  // One non-empty key is enough. Only emptiness is tested, so a key made of spaces counts as set.
  return envKey.empty() && configuredKey.empty();
}

void printMissingKeyWarning(std::FILE* out, std::string_view provider, std::string_view model) {
  std::string text;
  text += "\n";
  text += "⚠️  LLM API Key 未配置\n";
  text += "   请通过以下方式之一配置:\n";
  text += "   1. 在 config.yaml 中设置 llm.api_key\n";
  text += "   2. 设置环境变量 ORBILUNE_LLM_API_KEY\n";
  text += "   当前 provider: ";
  text += provider;
  text += ", 模型: ";
  text += model;
  text += "\n";
  text += "\n";
  text += "   未配置时，聊天功能将返回 LLM_UNAVAILABLE 错误\n";
  text += "\n";
  // The text goes out in one write, so output from other threads to the same stream does not split
  // it, and the flush shows it even when the stream is buffered.
  std::fwrite(text.data(), 1, text.size(), out);
  std::fflush(out);
}

platform::Result<std::size_t> clearSecretsFromEnvironmentBlock(const std::vector<std::string>& llmSettings) {
  namespace tools = service::skill::tools;
  std::vector<std::string> named;
  for (const std::string& setting : llmSettings) {
    // A setting that names no variable, such as a literal key, adds nothing to the list.
    if (auto name = tools::variableNamedBy(setting)) named.push_back(std::move(*name));
  }
  return platform::wipeEnvironmentValues([&named](std::string_view name) {
    // One match out of three is enough: a secret-looking name, a name on the fixed list, or a name
    // taken from the settings. The last two compare whole names, which catches a variable with an
    // innocent name that llm.api_key points to.
    return platform::looksLikeSecretName(name) ||
           std::find(std::begin(tools::kWithheldVariables), std::end(tools::kWithheldVariables), name) !=
               std::end(tools::kWithheldVariables) ||
           std::find(named.begin(), named.end(), name) != named.end();
  });
}

}  // namespace orbilune::server
