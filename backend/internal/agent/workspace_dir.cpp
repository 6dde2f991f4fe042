/*
 * Chooses the default workspace directory from given locations, or from those looked up in an
 * environment.
 */
#include "internal/agent/workspace_dir.h"

#include <string>

#include "pkg/platform/fs/file.h"

namespace orbilune::agent {

std::filesystem::path getWorkspaceDir(const service::skill::tools::WorkspaceRootSources& from) {
  const auto beside = from.softwareDir / "workspace";
  if (platform::fs::stat(beside)) return beside;
  // With an empty tempDir the result would otherwise be a relative path, dependent on the current
  // directory.
  const std::filesystem::path tmp = from.tempDir.empty() ? std::filesystem::path("/tmp") : from.tempDir;
  return tmp / "orbilune_workspace";
}

std::filesystem::path getWorkspaceDir(const platform::Env& env) {
  return getWorkspaceDir(service::skill::tools::processWorkspaceRootSources(env));
}

}  // namespace orbilune::agent
