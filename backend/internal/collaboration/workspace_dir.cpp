#include "internal/collaboration/workspace_dir.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "pkg/platform/fs/executable.h"
#include "pkg/platform/fs/file.h"

namespace orbilune::collaboration {

namespace {

std::string join(const std::string& dir, const char* name) {
  return (std::filesystem::path(dir) / name).lexically_normal().string();
}

}  // namespace

WorkspaceSources processWorkspaceSources() {
  return {
      .executableDir =
          [] {
            auto dir = platform::fs::executableDir();
            return dir ? dir->string() : std::string();
          },
      // The executable's own path stands in for argv[0]: the library never
      // sees main's arguments, and the first rule already covers them.
      .argv0 = [] { return std::string(); },
      .workingDir =
          [] {
            std::error_code ec;
            auto cwd = std::filesystem::current_path(ec);
            return ec ? std::string() : cwd.string();
          },
      .env =
          [](const char* name) {
            const char* v = std::getenv(name);
            return std::string(v ? v : "");
          },
      .exists = [](const std::string& p) { return platform::fs::stat(p).has_value(); },
  };
}

std::string getSoftwareDir(const WorkspaceSources& from) {
  if (std::string dir = from.executableDir(); !dir.empty()) return dir;
  if (std::string arg = from.argv0(); !arg.empty()) return std::filesystem::path(arg).parent_path().string();
  if (std::string cwd = from.workingDir(); !cwd.empty()) return cwd;
  if (std::string home = from.env("HOME"); !home.empty()) return join(home, "orbilune");
  return "/tmp/orbilune";
}

std::string getSoftwareDir() { return getSoftwareDir(processWorkspaceSources()); }

std::string getWorkspaceDir(const WorkspaceSources& from) {
  if (std::string beside = join(getSoftwareDir(from), "workspace"); from.exists(beside)) return beside;
  // Go's temporary directory is $TMPDIR, else /tmp, never empty: the rules
  // after it (the home directory, a fixed drive path) are never reached.
  const std::string tmp = from.env("TMPDIR");
  return join(tmp.empty() ? "/tmp" : tmp, "orbilune_workspace");
}

std::string getWorkspaceDir() { return getWorkspaceDir(processWorkspaceSources()); }

}  // namespace orbilune::collaboration
