#pragma once
// The root a skill call works in. The file tools keep to the workspace_root
// of their parameter map, and that map is often written by a model or a
// client, so the dispatch takes the root from the call's Context instead:
// the server code that starts a call (an agent's run, a test run, a REST
// request) puts the root there, and every call made under that context (a
// loop's steps too) inherits it.

#include <filesystem>
#include <functional>
#include <vector>

#include "pkg/platform/context.h"
#include "pkg/platform/env.h"

namespace orbilune::service::skill {

// ctx carrying root for the skill calls made under it; an empty root
// leaves ctx as it is.
platform::Context withCallRoot(const platform::Context& ctx, std::filesystem::path root);

// The root ctx carries; null when none.
const std::filesystem::path* callRootOf(const platform::Context& ctx);

// The file tools' default workspace as env gives it, looked up afresh: the
// root of REST executions and the base of the tester's scratch folders.
std::filesystem::path defaultWorkspace(const platform::Env& env);

// Directories a chosen root may lie in beyond the two every system allows
// (the default workspace and file_writer's own base): start-up adds
// sandbox.workspace_dir, the code executors' workspace and the teams'
// sandboxes. Asked afresh on every call.
using AllowedRootSource = std::function<std::vector<std::filesystem::path>()>;

// The default workspace (looked up afresh) and file_writer's base, both as
// env gives them, then what extra gives.
std::vector<std::filesystem::path> allowedRoots(const AllowedRootSource& extra,
                                                const platform::Env& env);

// Whether root, by its real path, is one of the allowed directories or lies
// below one.
bool rootAllowed(const std::filesystem::path& root, const std::vector<std::filesystem::path>& allowed);

}  // namespace orbilune::service::skill
