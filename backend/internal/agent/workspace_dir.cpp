#include "internal/agent/workspace_dir.h"

#include <string>

#include "pkg/platform/fs/file.h"

namespace orbilune::agent {

std::filesystem::path getWorkspaceDir(const service::skill::tools::WorkspaceRootSources& from) {
  const auto beside = from.softwareDir / "workspace";
  if (platform::fs::stat(beside)) return beside;
  std::string tmp = from.env ? from.env("TMPDIR") : std::string();
  if (tmp.empty()) tmp = "/tmp";
  return std::filesystem::path(tmp) / "orbilune_workspace";
}

std::filesystem::path getWorkspaceDir() {
  return getWorkspaceDir(service::skill::tools::processWorkspaceRootSources());
}

}  // namespace orbilune::agent
