#pragma once
// The built-in tool cmd_batch: runs a list of command lines one after the
// other through the shell tool, stopping at the first failure unless told
// to go on.

#include <cstdint>
#include <string>

#include "internal/service/skill/tools/shell_command_skill.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/value.h"

namespace orbilune::service::skill::tools {

// One command of a batch, as the result lists it.
struct CommandResult {
  int64_t Index = 0;  // 0-based position in the list
  std::string Command;
  bool Success = false;
  std::string Output;
  std::string Error;
  int64_t ExitCode = 0;

  // {index, command, success, output, error, exit_code}
  platform::Value toValue() const;
};

class CmdBatchTool final {
 public:
  explicit CmdBatchTool(ShellCommandSkill shell) : shell_(shell) {}

  // params["commands"] (a non-empty list, each item a text); error_strategy
  // "continue" runs them all, anything else stops at the first failure;
  // working_dir is every command's working directory. Answers success,
  // total, succeeded, failed, results and stopped_at (-1 when the batch ran
  // to its end). A missing or empty list answers a map with error and an
  // error value at once (ResultWithError).
  platform::Result<platform::Value> Execute(const platform::Context& ctx, const platform::Value::Map& params) const;

 private:
  ShellCommandSkill shell_;
};

inline CmdBatchTool NewCmdBatchTool(ShellCommandSkill shell) { return CmdBatchTool(shell); }

}  // namespace orbilune::service::skill::tools
