#pragma once
// The default directory under which the code executors make task folders
// when a run names no sandbox of its own.

#include <filesystem>

#include "internal/service/skill/tools/workspace_root.h"

namespace orbilune::agent {

// The first that applies: "workspace" in the software directory when that
// path exists; "orbilune_workspace" in the temporary directory (never
// empty here, so the home-directory fallback of other systems is not
// reached). Nothing is created.
std::filesystem::path getWorkspaceDir(const service::skill::tools::WorkspaceRootSources& from);

// getWorkspaceDir of env, looked up afresh on every call.
std::filesystem::path getWorkspaceDir(const platform::Env& env);

}  // namespace orbilune::agent
