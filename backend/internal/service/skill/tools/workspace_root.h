#pragma once
// Where the workspace file tools work: the default workspace root, how a
// tool's path resolves against a root, and the one containment rule they
// all apply.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "pkg/platform/env.h"
#include "pkg/platform/error.h"
#include "pkg/platform/fs/beneath.h"

namespace orbilune::service::skill::tools {

// What the file tools answer for a path outside their root: file_reader's
// error, file_writer's refusal, and the one edit_file and search_file share.
inline constexpr std::string_view kReaderOutsideRoot = "access denied: path outside workspace";
inline constexpr std::string_view kWriterOutsideRoot = "access denied: path outside allowed directory";
inline constexpr std::string_view kEditorOutsideRoot = "访问被拒绝：路径超出允许目录";

// The running program's directory; else the working directory; else
// "/tmp/orbilune".
std::filesystem::path getSoftwareDir(const platform::Env& env);

// What the default root is chosen from, so tests can put it anywhere.
struct WorkspaceRootSources {
  std::filesystem::path softwareDir;
  // An environment variable's value, "" when unset.
  std::function<std::string(const char* name)> env;
  // The system's temporary directory (Env::tempDir); empty counts as /tmp.
  std::filesystem::path tempDir = "/tmp";
};

// env's: getSoftwareDir(env), its variables as read at start and its
// temporary directory.
WorkspaceRootSources processWorkspaceRootSources(const platform::Env& env);

// The first that applies: a "workspace" entry (file or directory) in the
// software directory; WORKSPACE_ROOT as given; $HOME/.openclaw/workspace;
// orbilune_workspace in the temporary directory (never empty here, so the
// USERPROFILE fallback of other systems is not reached). Nothing is
// created, and the root need not exist.
std::filesystem::path defaultWorkspaceRoot(const WorkspaceRootSources& from);

// defaultWorkspaceRoot of env, looked up afresh on every call.
std::filesystem::path getDefaultWorkspaceRoot(const platform::Env& env);

// path made absolute against env's working directory and cleaned lexically
// ("." and ".." resolved without following links, no trailing slash).
// Fails only when the working directory cannot be read.
platform::Result<std::filesystem::path> absolutePath(std::string_view path,
                                                     const platform::Env& env);

// a and b joined with one slash and cleaned; b is appended even when it is
// absolute, so "/base" and "/etc/x" give "/base/etc/x".
std::string joinPath(std::string_view a, std::string_view b);

// A relative path joined to root, an absolute one as given, then made
// absolute and cleaned (absolutePath).
platform::Result<std::filesystem::path> resolveInRoot(std::string_view root, std::string_view path,
                                                      const platform::Env& env);

// Where p lies below root (both absolute and clean), as the names a walk
// beneath root's handle takes: p below root as given or below its real
// path, else p's own real path below root's (a path reaching in through a
// link outside). nullopt when p lies elsewhere. Links below root are not
// looked at here: the walk follows them and keeps to the root.
std::optional<std::string> pathBelowRoot(const std::filesystem::path& p, const std::filesystem::path& root);

// root held open for walks beneath it. A root that cannot be opened fails
// as opening rel in it would: "open <root's real path>/<rel>: ...".
platform::Result<platform::fs::Beneath> openRoot(const std::filesystem::path& root, std::string_view rel);

// Whether err is a walk that would have left its root.
bool leavesRoot(const platform::Error& err);

// The containment rule: the real path of p (links resolved as far as p
// exists) when it is the real path of root or lies below it; nullopt when
// it lies elsewhere or either path cannot be resolved. Letter case counts
// except on Windows, whose file systems fold it. Opening the real path
// keeps a link swapped in after the check from leading elsewhere.
std::optional<std::filesystem::path> confineToRoot(const std::filesystem::path& p, const std::filesystem::path& root);

}  // namespace orbilune::service::skill::tools
