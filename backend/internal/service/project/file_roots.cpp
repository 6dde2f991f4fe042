/*
 * Works out directories from the surroundings of the process, all read through the
 * DirectorySources argument, so a caller can supply its own. Each choice goes down a list of
 * candidates and takes the first usable one, with an empty value counting as missing. The upload
 * root builds on the software directory; the artifact and project directories start from the home
 * directory instead.
 */
#include "internal/service/project/file_roots.h"

#include <system_error>

#include "internal/service/common/path_text.h"
#include "pkg/platform/environment.h"
#include "pkg/platform/fs/executable.h"

namespace orbilune::service::project {

namespace {

// The user's home directory as $HOME gives it; none when unset or empty.
std::optional<std::string> homeDir(const DirectorySources& from) {
  auto home = from.env("HOME");
  if (!home || home->empty()) return std::nullopt;
  return home;
}

std::optional<std::string> workingDir(const DirectorySources& from) {
  auto wd = from.workingDir();
  if (!wd || wd->empty()) return std::nullopt;
  return wd->string();
}

}  // namespace

std::string GetSoftwareDir(const DirectorySources& from) {
  if (auto exe = from.executableDir(); exe && !exe->empty()) return exe->string();
  if (const std::string arg0 = from.programArgument(); !arg0.empty()) {
    // "/opt/app/run" gives "/opt/app". A relative "bin/run" started in "/srv" gives "/srv/bin".
    if (arg0.starts_with('/')) return service::common::dirOfPath(arg0);
    if (auto wd = workingDir(from)) return service::common::dirOfPath(service::common::joinPath(*wd, arg0));
  }
  if (auto wd = workingDir(from)) return *wd;
  if (auto home = homeDir(from)) return service::common::joinPath(*home, "orbilune");
  return "/tmp/orbilune";
}

std::string getUploadRootDir(const DirectorySources& from) {
  return service::common::joinPath(GetSoftwareDir(from), "workspace");
}

std::string getArtifactBaseDir(const DirectorySources& from) {
  if (auto home = homeDir(from)) return service::common::joinPath(*home, "orbilune_artifacts");
  if (auto dir = from.env("ORBELUNE_ARTIFACT_DIR"); dir && !dir->empty()) return *dir;
  return "./orbilune_artifacts";
}

std::string getProjectRootDir(std::string_view projectID, const DirectorySources& from) {
  std::string root;
  if (auto home = homeDir(from)) {
    root = *home;
  } else {
    // tempDir may be unset, so it is tested before it is called.
    root = from.tempDir ? from.tempDir().string() : "/tmp";
  }
  // An empty projectID adds nothing and gives the "orbilune_sandbox" folder itself.
  return service::common::joinPath(service::common::joinPath(root, "orbilune_sandbox"), projectID);
}

}  // namespace orbilune::service::project
