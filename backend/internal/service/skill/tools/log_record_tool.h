#pragma once
// The built-in tool log_record: appends one line to the day's skill log,
// skill_<YYYY-MM-DD>.log in the log directory.

#include <filesystem>

#include "pkg/platform/clock.h"
#include "pkg/platform/context.h"
#include "pkg/platform/env.h"
#include "pkg/platform/error.h"
#include "pkg/platform/value.h"

namespace orbilune::service::skill::tools {

class LogRecordTool final {
 public:
  // Logs into orbilune_logs under env's temporary directory, stamped by its
  // wall clock.
  explicit LogRecordTool(const platform::Env& env);
  explicit LogRecordTool(std::filesystem::path logDir,
                         std::shared_ptr<const platform::WallClock> clock)
      : logDir_(std::move(logDir)), clock_(std::move(clock)) {}

  const std::filesystem::path& logDir() const { return logDir_; }

  // params["content"] (text, required); log_level, skill_id, step_id,
  // tool_name, timestamp optional. File-system failures answer recorded
  // false with the reason, never an error value.
  platform::Result<platform::Value> Execute(const platform::Context& ctx, const platform::Value::Map& params) const;

 private:
  std::filesystem::path logDir_;
  std::shared_ptr<const platform::WallClock> clock_;
};

}  // namespace orbilune::service::skill::tools
