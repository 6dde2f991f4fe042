#include "internal/collaboration/run_artifacts.h"

#include <system_error>

#include "internal/agent/code_executor.h"
#include "internal/service/path_text.h"
#include "pkg/platform/context.h"
#include "pkg/platform/environment.h"
#include "pkg/platform/fs/directory.h"
#include "pkg/platform/fs/executable.h"
#include "pkg/platform/fs/file.h"

namespace orbilune::collaboration {

namespace {

constexpr const char* kArtifactCategory = "代码";

std::optional<std::string> workingDir(const DirectorySources& from) {
  auto wd = from.workingDir();
  if (!wd || wd->empty()) return std::nullopt;
  return wd->string();
}

// The task output's "workspace" as the code executor named the folder;
// none when absent, empty or climbing out.
std::optional<std::string> workspaceFolder(const Task& task) {
  const platform::Value* ws = task.Output.find("workspace");
  const std::string* name = ws ? ws->getString() : nullptr;
  if (!name || name->empty()) return std::nullopt;
  std::string folder = agent::sanitizeFilename(*name);
  if (folder == "..") return std::nullopt;
  return folder;
}

// A room names one directory below the sandbox base and nothing else.
bool plainElement(std::string_view room) {
  return room != ".." && room.find('/') == std::string_view::npos && room.find('\\') == std::string_view::npos;
}

bool isDirectory(const std::string& dir) {
  auto info = platform::fs::stat(dir);
  return info && info->isDirectory;
}

}  // namespace

std::string getOrchestratorSoftwareDir(const DirectorySources& from) {
  if (auto exe = from.executableDir(); exe && !exe->empty()) return exe->string();
  if (const std::string arg0 = from.programArgument(); !arg0.empty()) {
    if (arg0.starts_with('/')) return service::dirOfPath(arg0);
    if (auto wd = workingDir(from)) return service::dirOfPath(service::joinPath(*wd, arg0));
  }
  if (auto wd = workingDir(from)) return *wd;
  return "/tmp/orbilune";
}

std::string getSandboxBaseDir(const std::string& room, const std::string& sandboxDir, const DirectorySources& from) {
  std::string base = sandboxDir;
  if (base.empty()) {
    const std::string beside = service::joinPath(getOrchestratorSoftwareDir(from), "workspace");
    if (from.exists(beside)) {
      base = beside;
    } else if (auto home = from.env("HOME"); home && !home->empty()) {
      base = service::joinPath(*home, "orbilune_sandbox");
    } else {
      const std::string tmp = from.tempDir ? from.tempDir().string() : std::string();
      base = tmp.empty() ? "/tmp" : tmp;
    }
  }
  return service::joinPath(base, room);
}

std::vector<model::ProjectArtifact> autoRegisterArtifacts(const ArtifactScan& scan, const Task& task,
                                                          const std::string& room, const std::string& runSandboxDir) {
  std::vector<model::ProjectArtifact> made;
  if (!scan.artifacts) return made;
  const auto folder = workspaceFolder(task);
  if (!folder) return made;

  // Where the code executor wrote first; the project's sandbox as before.
  std::string dir;
  if (!runSandboxDir.empty()) dir = service::joinPath(runSandboxDir, *folder);
  if (dir.empty() || !isDirectory(dir)) {
    dir = plainElement(room) ? service::joinPath(getSandboxBaseDir(room, scan.sandboxDir, scan.sources), *folder)
                             : std::string();
  }
  if (dir.empty() || !platform::fs::stat(dir)) {
    scan.log.debug().str("workspace", dir.empty() ? *folder : dir).msg(
        "workspace directory not found, skipping artifact registration");
    return made;
  }
  auto entries = platform::fs::readDir(dir);
  if (!entries) {
    scan.log.warn().err(entries.error()).str("workspace", dir).msg("failed to scan workspace directory");
    return made;
  }

  const platform::Context ctx = platform::Context::Background();
  for (const auto& entry : *entries) {
    if (entry.isDirectory) continue;
    const std::string path = service::joinPath(dir, entry.name);
    // A link could name any file on the machine; only what the task wrote counts.
    auto info = platform::fs::lstat(path);
    if (!info || info->isDirectory || info->isSymlink) continue;
    model::ProjectArtifact row{.ProjectID = room,
                               .Category = kArtifactCategory,
                               .Name = entry.name,
                               .FilePath = path,
                               .FileSize = static_cast<std::int64_t>(info->size)};
    if (auto created = scan.artifacts->Create(ctx, row); !created) {
      scan.log.warn().err(created.error()).str("file", entry.name).msg("failed to register artifact");
      continue;
    }
    scan.log.info().str("file", entry.name).str("path", path).msg("artifact auto-registered");
    made.push_back(std::move(row));
  }
  return made;
}

}  // namespace orbilune::collaboration
