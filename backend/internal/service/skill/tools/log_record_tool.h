#pragma once
// The built-in tool log_record: appends one line to the day's skill log,
// skill_<YYYY-MM-DD>.log in the log directory.

#include <filesystem>

#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/value.h"

namespace orbilune::service::skill::tools {

class LogRecordTool final {
 public:
  // Logs into orbilune_logs under the system's temporary directory.
  LogRecordTool();
  explicit LogRecordTool(std::filesystem::path logDir) : logDir_(std::move(logDir)) {}

  const std::filesystem::path& logDir() const { return logDir_; }

  // params["content"] (text, required); log_level, skill_id, step_id,
  // tool_name, timestamp optional. File-system failures answer recorded
  // false with the reason, never an error value.
  platform::Result<platform::Value> Execute(const platform::Context& ctx, const platform::Value::Map& params) const;

 private:
  std::filesystem::path logDir_;
};

}  // namespace orbilune::service::skill::tools
