#include "internal/collaboration/run_artifacts.h"

#include <cerrno>
#include <system_error>

#include "internal/agent/code_executor.h"
#include "internal/service/common/path_text.h"
#include "pkg/platform/context.h"
#include "pkg/platform/environment.h"
#include "pkg/platform/fs/beneath.h"
#include "pkg/platform/fs/executable.h"
#include "pkg/platform/fs/file.h"
#include "pkg/platform/os_error.h"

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

// The folder rel below base, opened by handle without following a link on
// the way: a linked folder (or room) could name any directory on the
// machine.
platform::Result<platform::fs::Beneath> openFolder(const std::string& base, const std::string& rel) {
  auto top = platform::fs::Beneath::open(base);
  if (!top) return top;
  return top->openDir(rel, platform::fs::Links::Refuse);
}

// Missing, or a file on the way to it; a file in its place is a folder
// that cannot be listed.
bool missing(const platform::Error& err) {
  const auto* os = platform::as<platform::OsError>(err);
  return os && (os->code == ENOENT || (os->code == ENOTDIR && os->op == "open"));
}

}  // namespace

std::string getOrchestratorSoftwareDir(const DirectorySources& from) {
  if (auto exe = from.executableDir(); exe && !exe->empty()) return exe->string();
  if (const std::string arg0 = from.programArgument(); !arg0.empty()) {
    if (arg0.starts_with('/')) return service::common::dirOfPath(arg0);
    if (auto wd = workingDir(from)) return service::common::dirOfPath(service::common::joinPath(*wd, arg0));
  }
  if (auto wd = workingDir(from)) return *wd;
  return "/tmp/orbilune";
}

std::string getSandboxBaseDir(const std::string& room, const std::string& sandboxDir, const DirectorySources& from) {
  std::string base = sandboxDir;
  if (base.empty()) {
    const std::string beside = service::common::joinPath(getOrchestratorSoftwareDir(from), "workspace");
    if (from.exists(beside)) {
      base = beside;
    } else if (auto home = from.env("HOME"); home && !home->empty()) {
      base = service::common::joinPath(*home, "orbilune_sandbox");
    } else {
      const std::string tmp = from.tempDir ? from.tempDir().string() : std::string();
      base = tmp.empty() ? "/tmp" : tmp;
    }
  }
  return service::common::joinPath(base, room);
}

std::vector<model::ProjectArtifact> autoRegisterArtifacts(const ArtifactScan& scan, const Task& task,
                                                          const std::string& room, const std::string& runSandboxDir) {
  std::vector<model::ProjectArtifact> made;
  if (!scan.artifacts) return made;
  const auto folder = workspaceFolder(task);
  if (!folder) return made;

  // Where the code executor wrote first; the project's sandbox as before.
  // A folder reached through a link is never scanned, nor looked for
  // elsewhere.
  std::string dir;
  platform::Result<platform::fs::Beneath> opened = platform::fail("no run sandbox");
  const auto linked = [&] { return !opened && platform::as<platform::fs::LinkMet>(opened.error()) != nullptr; };
  if (!runSandboxDir.empty()) {
    dir = service::common::joinPath(runSandboxDir, *folder);
    opened = openFolder(runSandboxDir, *folder);
  }
  if (!opened && !linked()) {
    dir.clear();
    if (plainElement(room)) {
      const std::string base = getSandboxBaseDir("", scan.sandboxDir, scan.sources);
      dir = service::common::joinPath(service::common::joinPath(base, room), *folder);
      opened = openFolder(base, room + "/" + *folder);
    }
  }
  if (linked()) {
    scan.log.warn().str("workspace", dir).str("link", platform::as<platform::fs::LinkMet>(opened.error())->path).msg(
        "workspace directory is a symbolic link, skipping artifact registration");
    return made;
  }
  if (!opened && (dir.empty() || missing(opened.error()))) {
    scan.log.debug().str("workspace", dir.empty() ? *folder : dir).msg(
        "workspace directory not found, skipping artifact registration");
    return made;
  }
  auto entries = opened ? opened->list() : platform::Result<std::vector<platform::fs::BeneathEntry>>(
                                               platform::fail(opened.error()));
  if (!entries) {
    scan.log.warn().err(entries.error()).str("workspace", dir).msg("failed to scan workspace directory");
    return made;
  }

  const platform::Context ctx = platform::Context::Background();
  for (const auto& entry : *entries) {
    // A link could name any file on the machine; only what the task wrote counts.
    if (entry.isDirectory || !entry.info || entry.info->isSymlink) continue;
    const std::string path = service::common::joinPath(dir, entry.name);
    model::ProjectArtifact row{.ProjectID = room,
                               .Category = kArtifactCategory,
                               .Name = entry.name,
                               .FilePath = path,
                               .FileSize = static_cast<std::int64_t>(entry.info->size)};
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
