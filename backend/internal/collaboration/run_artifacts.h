#pragma once
// The files a passed task wrote become artifact rows of the project, and
// the directory rules the scan rests on: the program's own directory and
// the project's sandbox directory.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/collaboration/run_records.h"
#include "internal/repository/project_artifact_repository.h"
#include "pkg/platform/error.h"
#include "pkg/platform/fs/executable.h"
#include "pkg/platform/logger.h"

namespace orbilune::collaboration {

using platform::fs::DirectorySources;

// The executable's directory; else the directory of the first program
// argument made absolute; else the working directory; else "/tmp/orbilune".
std::string getOrchestratorSoftwareDir(const DirectorySources& from = DirectorySources::process());

// sandboxDir (the orchestrator's default) joined with room. When that is
// empty: "workspace" beside the program when it exists, else
// "orbilune_sandbox" in the home directory, else the temporary directory.
std::string getSandboxBaseDir(const std::string& room, const std::string& sandboxDir,
                              const DirectorySources& from = DirectorySources::process());

struct ArtifactScan {
  // Null: nothing is registered.
  std::shared_ptr<repository::ProjectArtifactRepository> artifacts;
  // The orchestrator's default sandbox directory (sandbox.workspace_dir).
  std::string sandboxDir;
  platform::Logger log;
  DirectorySources sources = DirectorySources::process();
};

// For a task that has just passed: registers each file (not directories or
// links) directly inside its workspace folder as a "代码" artifact of the
// room's project, in name order, and answers the rows made. The folder is
// the one the code executor wrote, runSandboxDir joined with the task
// output's "workspace" made a safe file name; when that does not exist,
// the project sandbox directory (getSandboxBaseDir) joined with it. A
// workspace of ".." is refused, and so is a room that is not one plain
// path element for the second place.
std::vector<model::ProjectArtifact> autoRegisterArtifacts(const ArtifactScan& scan, const Task& task,
                                                          const std::string& room, const std::string& runSandboxDir);

}  // namespace orbilune::collaboration
