/*
 * Turns a run's task table into a report and the report into chat text. GenerateReport goes over
 * the tasks twice, first for counts and durations, then for the files and folders named in their
 * outputs, and in between has the summary written from the counts. Both model texts go through
 * ask, which bounds the call and gives nothing back on failure, so that each caller can use the
 * fixed sentence it built beforehand. FormatReport works from the finished report alone and makes
 * no model call.
 */
#include "internal/collaboration/report_layer.h"

#include <algorithm>
#include <set>

#include "pkg/platform/format.h"
#include "pkg/platform/result_slot.h"

namespace orbilune::collaboration {

namespace {

// Fractions are cut toward zero: 1.9 ms counts as 1.
std::int64_t millisBetween(TimePoint from, TimePoint to) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

// Without both times there is no duration, so a task that never started is left out of the average
// instead of pulling it down as a zero.
std::optional<std::int64_t> taskDurationMs(const Task& task) {
  if (!task.StartedAt || !task.CompletedAt) return std::nullopt;
  return millisBetween(*task.StartedAt, *task.CompletedAt);
}

// A status outside the three final ones is shown as its raw text.
std::string statusLabel(const std::string& status) {
  if (status == kTaskVerified) return "✅ 已完成";
  if (status == kTaskFailed) return "❌ 失败";
  if (status == kTaskCancelled) return "\u26A0\uFE0F 已取消";
  return status;
}

// The set answers whether an item was seen; the list keeps the order of first appearance.
void appendUnique(std::vector<std::string>& list, std::set<std::string>& seen, const std::string& item) {
  if (seen.insert(item).second) list.push_back(item);
}

}  // namespace

// The unit is chosen before rounding, so 59999 gives "60.0s" while 60000 gives "1.0min". Likewise
// 90000 gives "1.5min", and hours begin at exactly 3600000.
std::string formatDuration(std::int64_t ms) {
  if (ms < 1000) return platform::sprintf("%dms", ms);
  if (ms < 60000) return platform::sprintf("%.1fs", static_cast<double>(ms) / 1000.0);
  if (ms >= 3600000) return platform::sprintf("%.1fh", static_cast<double>(ms) / 3600000.0);
  return platform::sprintf("%.1fmin", static_cast<double>(ms) / 60000.0);
}

// calls_ is built from the member log_, since options.log has been moved from by then. This relies
// on log_ being declared before calls_.
ReportLayer::ReportLayer(ReportLayerOptions options)
    : llm_(std::move(options.llm)),
      log_(std::move(options.log)),
      clock_(platform::requireClock(std::move(options.clock), "ReportLayer")),
      callTimeout_(options.callTimeout),
      calls_(log_) {}

RunReport ReportLayer::GenerateReport(const WorkflowRun& run) {
  log_.info().str("run_id", run.ID).i64("task_count", static_cast<std::int64_t>(run.Tasks.size())).msg("generating report");

  Metrics metrics;
  metrics.TotalTasks = static_cast<int>(run.Tasks.size());
  std::vector<std::shared_ptr<Task>> failed;
  std::int64_t durationSum = 0;
  std::int64_t durationCount = 0;
  for (const auto& [id, task] : run.Tasks) {
    if (task->Status == kTaskVerified) {
      ++metrics.Completed;
    } else if (task->Status == kTaskFailed || task->Status == kTaskCancelled) {
      // Cancelled tasks count as failed and go to the failure analysis too. A task in any other
      // unfinished status shows up only in the total.
      ++metrics.Failed;
      failed.push_back(task);
    }
    if (auto ms = taskDurationMs(*task)) {
      durationSum += *ms;
      ++durationCount;
    }
  }
  // A run without an end time is measured up to now, while the report's CompletedAt stays empty.
  metrics.TotalDurationMs = millisBetween(run.CreatedAt, run.CompletedAt.value_or(clock_->now()));
  // Whole-number division over the timed tasks only: 1000 and 2001 ms average to 1500. The check
  // avoids dividing by zero.
  metrics.AvgTaskDurationMs = durationCount > 0 ? durationSum / durationCount : 0;

  RunReport report;
  report.RunID = run.ID;
  report.WorkflowID = run.WorkflowID;
  // One failed task among verified ones gives "partial"; failures with nothing verified give
  // "failed".
  report.Status = metrics.Failed == 0 ? "success" : metrics.Completed > 0 ? "partial" : "failed";
  report.Metrics = metrics;
  report.Summary = generateSummary(run, metrics);

  std::set<std::string> seenFiles;
  std::set<std::string> seenFolders;
  for (const auto& [id, task] : run.Tasks) {
    if (!task->Output.asMap()) continue;
    const platform::Value& out = task->Output;
    if (const platform::Value* ws = out.find("workspace"); ws && ws->getString() && !ws->getString()->empty()) {
      appendUnique(report.Workspaces, seenFolders, *ws->getString());
    }
    if (const platform::Value* files = out.find("files"); files && files->asList()) {
      const auto& list = *files->asList();
      // "files" is taken as a whole or not at all: one entry that is not a string drops the list.
      // "artifacts" below is picked through entry by entry. All three file keys share seenFiles,
      // so a name given under two of them is listed once.
      if (std::ranges::all_of(list, [](const platform::Value& v) { return v.getString() != nullptr; })) {
        for (const auto& f : list) appendUnique(report.Artifacts, seenFiles, *f.getString());
      }
    }
    if (const platform::Value* file = out.find("file"); file && file->getString() && !file->getString()->empty()) {
      appendUnique(report.Artifacts, seenFiles, *file->getString());
    }
    if (const platform::Value* artifacts = out.find("artifacts"); artifacts && artifacts->asList()) {
      for (const auto& a : *artifacts->asList()) {
        if (a.getString()) appendUnique(report.Artifacts, seenFiles, *a.getString());
      }
    }
  }
  // Runs after the summary call has returned, so a report with failures can wait for two call
  // bounds in a row.
  if (!failed.empty()) report.FailureAnalysis = analyzeFailures(failed);
  report.StartedAt = run.CreatedAt;
  report.CompletedAt = run.CompletedAt;
  log_.info().str("run_id", run.ID).str("status", report.Status).i64("completed", metrics.Completed).msg("report generated");
  return report;
}

std::optional<std::string> ReportLayer::ask(const std::string& prompt) {
  llm::ChatRequest req;
  req.Model = std::string(kReportModel);
  req.Messages = {llm::Message{.Role = "user", .Content = prompt}};
  req.Temperature = kReportTemperature;
  req.MaxTokens = kReportMaxTokens;
  // The call may go on after the timeout has returned, so the lambda owns its provider pointer and
  // request instead of pointing into this frame.
  auto reply = platform::runWithTimeout<llm::ChatResponse>(
      calls_, platform::Context::Background(), callTimeout_,
      [llm = llm_, req](const platform::Context& ctx) { return llm->Chat(ctx, req); });
  if (!reply) return std::nullopt;
  return reply->Content;
}

// Gives the model one line per task, the counts and the total time. The fixed sentence is returned
// when there is no provider or ask gives nothing.
std::string ReportLayer::generateSummary(const WorkflowRun& run, const Metrics& metrics) {
  const std::string fixed = platform::sprintf("工作流已完成，%d/%d 个任务已验证。", metrics.Completed, metrics.TotalTasks);
  if (!llm_) return fixed;
  std::string lines;
  std::string failures;
  for (const auto& [id, task] : run.Tasks) {
    const auto ms = taskDurationMs(*task);
    if (!lines.empty()) lines += '\n';
    lines += platform::sprintf("- %s: %s %s", task->Name, statusLabel(task->Status),
                               ms ? platform::sprintf("(%d毫秒)", *ms) : std::string());
    // Narrower than the report's failed count: cancelled tasks appear in the task lines but not
    // here. The heading is written before the first entry, and "; " before each later one.
    if (task->Status == kTaskFailed) {
      failures += failures.empty() ? "失败任务: " : "; ";
      failures += platform::sprintf("%s: %s", task->Name, task->Error);
    }
  }
  const std::string prompt = platform::sprintf(
      "请用简洁的中文生成工作流执行摘要。\n\n任务列表:\n%s\n\n指标: %d/%d 已完成，总耗时 %s。\n\n%s\n\n请简要总结（2-3句话）完成的工作内容。",
      lines, metrics.Completed, metrics.TotalTasks, formatDuration(metrics.TotalDurationMs), failures);
  return ask(prompt).value_or(fixed);
}

// Expects a non-empty list; GenerateReport calls it only then. Each task adds its name and error
// as one block, with a blank line between blocks.
std::string ReportLayer::analyzeFailures(const std::vector<std::shared_ptr<Task>>& failed) {
  const std::string fixed = platform::sprintf("%d 个任务失败，请查看各任务日志了解详情。", failed.size());
  if (!llm_) return fixed;
  std::string blocks;
  for (const auto& task : failed) {
    if (!blocks.empty()) blocks += '\n';
    blocks += platform::sprintf("任务: %s\n错误: %s\n", task->Name, task->Error);
  }
  return ask(platform::sprintf(
                 "请分析这些任务失败的原因并建议修复方案：\n\n%s\n\n请用中文简要分析（1-2段）根本原因模式和推荐修复方案。", blocks))
      .value_or(fixed);
}

std::string ReportLayer::FormatReport(const RunReport& r) {
  std::string s;
  s += platform::sprintf("📊 工作流执行报告: %s\n\n", r.WorkflowID);
  // Any status other than the two named is shown as failed.
  const std::string status = r.Status == "partial"   ? "\u26A0\uFE0F 部分成功"
                             : r.Status == "success" ? "✅ 成功"
                                                     : "❌ 失败";
  s += "状态: " + status + "\n";
  s += platform::sprintf("任务: %d/%d 完成\n", r.Metrics.Completed, r.Metrics.TotalTasks);
  s += "耗时: " + formatDuration(r.Metrics.TotalDurationMs) + "\n";
  // An average of zero means that no task was timed or that the mean was under a millisecond; the
  // line is left out.
  if (r.Metrics.AvgTaskDurationMs > 0) s += "平均任务耗时: " + formatDuration(r.Metrics.AvgTaskDurationMs) + "\n";
  s += "\n";
  // This and the sections below are written only when they have content, so no bare headings
  // appear.
  if (!r.Summary.empty()) s += "📝 摘要\n" + r.Summary + "\n\n";
  if (!r.Workspaces.empty()) {
    s += "📁 文件保存位置\n";
    for (const auto& w : r.Workspaces) s += "  📂 " + w + "\n";
    s += "\n";
  }
  if (!r.Artifacts.empty()) {
    s += "📦 产出物\n";
    for (const auto& a : r.Artifacts) s += "  · " + a + "\n";
    s += "\n";
  }
  if (!r.FailureAnalysis.empty()) s += "🔍 失败分析\n" + r.FailureAnalysis;
  return s;
}

// callTimeout is not set here, so the layer gets the default bound, kReportCallTimeout.
std::shared_ptr<ReportLayer> NewReportLayer(std::shared_ptr<llm::LLMProvider> llm, const platform::Logger& log,
                                            std::shared_ptr<const platform::WallClock> clock) {
  return std::make_shared<ReportLayer>(
      ReportLayerOptions{.llm = std::move(llm), .log = log.with("layer", "report"), .clock = std::move(clock)});
}

}  // namespace orbilune::collaboration
