#pragma once
// The default workspace directory, under which task folders are made when
// a run brings no sandbox directory of its own; test runs use it too.

#include <functional>
#include <string>

namespace orbilune::collaboration {

// What the directories are chosen from, so tests can put them anywhere.
struct WorkspaceSources {
  // The running executable's directory, "" when unknown.
  std::function<std::string()> executableDir;
  // The first command-line argument made absolute, "" when there is none.
  std::function<std::string()> argv0;
  // The working directory, "" when it cannot be read.
  std::function<std::string()> workingDir;
  // An environment variable's value, "" when unset.
  std::function<std::string(const char* name)> env;
  // Whether a path exists.
  std::function<bool(const std::string&)> exists;
};

// The process's own.
WorkspaceSources processWorkspaceSources();

// The executable's directory; else the directory of the first argument;
// else the working directory; else $HOME/orbilune; else /tmp/orbilune.
std::string getSoftwareDir(const WorkspaceSources& from);
std::string getSoftwareDir();

// <software dir>/workspace when it exists; else orbilune_workspace in the
// temporary directory ($TMPDIR, else /tmp, so never the home rule). Nothing is
// created here.
std::string getWorkspaceDir(const WorkspaceSources& from);
std::string getWorkspaceDir();

}  // namespace orbilune::collaboration
