/*
 * Walks the command list in order, hands each text item to the shell tool and turns what comes
 * back into one CommandResult, whose map form goes into results. Execute keeps the counters and
 * the stop position beside that loop. With three commands of which the second fails, and no
 * "continue", the answer has total 3, succeeded 1, failed 1, two results and stopped_at 1.
 */
#include "internal/service/skill/tools/cmd_batch_tool.h"

#include <cmath>

#include "internal/service/skill/tools/tool_params.h"
#include "internal/service/skill/tools/tool_result.h"

namespace orbilune::service::skill::tools {

namespace {

using platform::Value;

std::string textOf(const Value& result, std::string_view key) {
  const Value* v = result.find(key);
  const std::string* s = v ? v->getString() : nullptr;
  return s ? *s : std::string();
}

// An integer, or a real number truncated toward zero; anything else is 0.
int64_t exitCodeOf(const Value& result) {
  const Value* v = result.find("exitCode");
  if (!v) return 0;
  if (const auto i = v->getInt()) return *i;
  // NaN and infinity have no integer form and converting them is undefined, so they fall through
  // to 0; -1.9 becomes -1.
  if (const auto d = v->getDouble(); d && std::isfinite(*d)) return static_cast<int64_t>(std::trunc(*d));
  return 0;
}

}  // namespace

Value CommandResult::toValue() const {
  return Value(Value::Map{{"index", Index},   {"command", Command}, {"success", Success},
                          {"output", Output}, {"error", Error},     {"exit_code", ExitCode}});
}

platform::Result<Value> CmdBatchTool::Execute(const platform::Context& ctx, const Value::Map& params) const {
  const Value::List* commands = listParam(params, "commands");
  if (!commands || commands->empty()) {
    return platform::fail(errorWithResult(Value(Value::Map{{"error", "缺少commands参数或命令列表为空"}}), "缺少commands参数"));
  }
  const bool keepGoing = textParam(params, "error_strategy") == "continue";
  const std::string workingDir = textParam(params, "working_dir");

  Value::List results;
  int64_t succeeded = 0;
  int64_t failed = 0;
  int64_t stoppedAt = -1;
  for (std::size_t i = 0; i < commands->size(); ++i) {
    CommandResult record;
    record.Index = static_cast<int64_t>(i);
    const std::string* command = (*commands)[i].getString();
    // An item that is not text counts as failed but does not end the batch, whatever
    // error_strategy says, and leaves stoppedAt alone.
    if (!command) {
      record.Error = "无效的命令格式";
      results.push_back(record.toValue());
      ++failed;
      continue;
    }
    record.Command = *command;
    Value::Map call{{"command", *command}};
    if (!workingDir.empty()) call["cwd"] = workingDir;
    const auto ran = shell_.Run(ctx, call);
    if (!ran) {
      // An error value carries no exit code, so exit_code keeps its default 0 and only success and
      // error tell of the failure.
      record.Error = ran.error().message();
    } else {
      // A missing or non-boolean success counts as a failure, even if exitCodeOf then gives 0.
      const auto success = ran->find("success") ? ran->find("success")->getBool() : std::nullopt;
      record.Success = success.value_or(false);
      record.Output = textOf(*ran, "output");
      record.Error = textOf(*ran, "error");
      record.ExitCode = exitCodeOf(*ran);
    }
    results.push_back(record.toValue());
    if (record.Success) {
      ++succeeded;
      continue;
    }
    ++failed;
    if (!keepGoing) {
      stoppedAt = record.Index;
      break;
    }
  }
  return Value(Value::Map{{"success", failed == 0},
                          {"total", static_cast<int64_t>(commands->size())},
                          {"succeeded", succeeded},
                          {"failed", failed},
                          {"results", Value(std::move(results))},
                          {"stopped_at", stoppedAt}});
}

}  // namespace orbilune::service::skill::tools
