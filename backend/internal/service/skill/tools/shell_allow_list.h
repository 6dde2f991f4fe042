#pragma once
// The shell tool's allow-list as constant data. It admits a command line by
// its start only, so it is no sandbox: wrappers and interpreters (env,
// xargs, find -exec, sudo, ssh, "python -c"), destructive commands (rm -rf,
// kill, mkfs.ext4) and readers of the server's own files (cat, sqlite3) all
// pass.

#include <span>
#include <string_view>

namespace orbilune::service::skill::tools {

// The 141 base commands, in order.
std::span<const std::string_view> baseCommands();
// The 370 command patterns, in order.
std::span<const std::string_view> commandPatterns();

}  // namespace orbilune::service::skill::tools
