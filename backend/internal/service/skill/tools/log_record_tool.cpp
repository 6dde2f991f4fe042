/*
 * Turns the tool's parameters into one formatted line and appends it to a log file named after the
 * local day. Missing content is the one case answered with an error value; later failures come
 * back as a normal answer with recorded set to false. The directory check has to pass before the
 * append is tried.
 */
#include "internal/service/skill/tools/log_record_tool.h"

#include <string>

#include "internal/service/skill/tools/tool_params.h"
#include "internal/service/skill/tools/tool_result.h"
#include "pkg/platform/append_file.h"
#include "pkg/platform/format.h"
#include "pkg/platform/text.h"

namespace orbilune::service::skill::tools {

LogRecordTool::LogRecordTool(const platform::Env& env) : logDir_(env.tempDir() / "orbilune_logs"), clock_(env.wall()) {}

platform::Result<platform::Value> LogRecordTool::Execute(const platform::Context& /*ctx*/,
                                                        const platform::Value::Map& params) const {
  const std::string content = textParam(params, "content");
  if (content.empty()) {
    platform::Value answer = platform::Value::map();
    answer.set("error", "缺少content参数");
    return platform::fail(errorWithResult(std::move(answer), "缺少content参数"));
  }
  const std::string toolName = textParam(params, "tool_name");
  const std::string stepId = textParam(params, "step_id");
  const std::string skillId = textParam(params, "skill_id");
  // Read once, so the default stamp and the day in the file name come from the same instant even
  // around midnight.
  const std::string now = platform::rfc3339Local(clock_->now());
  const std::string timestamp = textParam(params, "timestamp", now);
  const std::string level = textParam(params, "log_level", "info");
  const std::string levelWritten = level.empty() ? "info" : level;
  // A caller's stamp changes only the text of the line. The file is still chosen by the clock's
  // day, so an entry stamped yesterday lands in today's file.
  const std::string stampWritten = timestamp.empty() ? now : timestamp;

  platform::Value answer = platform::Value::map();
  // Fills the shared answer by reference and returns a copy of it, which Execute passes on as a
  // successful result.
  const auto failWith = [&](std::string_view prefix, const platform::Error& err) {
    answer.set("recorded", false);
    answer.set("error", std::string(prefix) + err.message());
    return answer;
  };

  // The directory sits in a shared place: it must be ours and closed to others.
  if (auto dir = platform::ensurePrivateDir(logDir_); !dir) return failWith("创建日志目录失败: ", dir.error());

  // The local date is the head of the local RFC 3339 time.
  const std::filesystem::path file = logDir_ / platform::sprintf("skill_%s.log", now.substr(0, 10));
  // Empty ids keep their brackets, so the fields stay in fixed positions: [stamp] [info] [] [] []
  // text.
  const std::string line = platform::sprintf("[%s] [%s] [%s] [%s] [%s] %s\n", stampWritten, levelWritten, skillId,
                                             stepId, toolName, content);
  if (auto written = platform::appendFileNoFollow(file, line, 0644); !written) {
    // The error's type tells a file that could not be opened from a write that failed afterwards,
    // which selects the message prefix.
    const bool notOpened = platform::as<platform::FileNotOpened>(written.error()) != nullptr;
    return failWith(notOpened ? "打开日志文件失败: " : "写入日志失败: ", written.error());
  }

  answer.set("recorded", true);
  answer.set("log_file", file.string());
  answer.set("log_level", levelWritten);
  answer.set("timestamp", stampWritten);
  return answer;
}

}  // namespace orbilune::service::skill::tools
