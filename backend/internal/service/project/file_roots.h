#pragma once
// Where the project services keep files: the software directory, the upload
// root inside it and the artifact base directory; and the directory a
// project shows as its root. Each is worked out anew on every call, so a
// changed environment counts at once.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "pkg/platform/error.h"
#include "pkg/platform/fs/executable.h"

namespace orbilune::service::project {

using platform::fs::DirectorySources;

// The executable's directory; else the directory of the first program
// argument made absolute; else the working directory; else "orbilune" in
// the home directory; else "/tmp/orbilune". Never fails.
std::string GetSoftwareDir(const DirectorySources& from = DirectorySources::process());

// "workspace" inside the software directory: where uploads go, one
// directory per project.
std::string getUploadRootDir(const DirectorySources& from = DirectorySources::process());

// "orbilune_artifacts" in the home directory; without a home directory,
// ORBELUNE_ARTIFACT_DIR as it is when set and not empty; else
// "./orbilune_artifacts". Nothing here creates it.
std::string getArtifactBaseDir(const DirectorySources& from = DirectorySources::process());

// "orbilune_sandbox/<projectID>" in the home directory, else in the
// temporary directory. Only shown: it is not the project's sandbox, which
// lies below sandbox.workspace_dir.
std::string getProjectRootDir(std::string_view projectID,
                              const DirectorySources& from = DirectorySources::process());

}  // namespace orbilune::service::project
