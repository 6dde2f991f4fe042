#pragma once
// The report step of a collaboration run: counts the run's tasks, works
// out its status and durations, gathers the files and task folders it
// produced, and asks the model for a summary and, when tasks failed, an
// analysis. Both model texts fall back to fixed sentences, so a report is
// always made. The layer keeps no state; several runs may report at once.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/collaboration/run_records.h"
#include "pkg/llm/provider.h"
#include "pkg/platform/clock.h"
#include "pkg/platform/logger.h"
#include "pkg/platform/task_group.h"

namespace orbilune::collaboration {

inline constexpr std::string_view kReportModel = "MiniMax-M2.7";
inline constexpr double kReportTemperature = 0.3;
inline constexpr int kReportMaxTokens = 512;
// The run's context never ends, so each report call has a bound of its own.
inline constexpr std::chrono::seconds kReportCallTimeout{120};

struct Metrics {
  int TotalTasks = 0;
  int Completed = 0;
  int Failed = 0;
  std::int64_t TotalDurationMs = 0;
  std::int64_t AvgTaskDurationMs = 0;

  bool operator==(const Metrics&) const = default;
};

struct RunReport {
  std::string RunID;
  std::string WorkflowID;
  std::string Status;  // "success", "partial" or "failed"
  collaboration::Metrics Metrics;
  std::string Summary;
  std::vector<std::string> Artifacts;   // file names, each once
  std::vector<std::string> Workspaces;  // task folder names, each once
  std::string FailureAnalysis;
  TimePoint StartedAt;
  std::optional<TimePoint> CompletedAt;
};

struct ReportLayerOptions {
  // May be null: the fixed sentences are used.
  std::shared_ptr<llm::LLMProvider> llm;
  platform::Logger log;
  std::shared_ptr<const platform::WallClock> clock;
  std::chrono::milliseconds callTimeout = kReportCallTimeout;
};

class ReportLayer {
 public:
  explicit ReportLayer(ReportLayerOptions options);

  // Reads the run and its tasks only.
  RunReport GenerateReport(const WorkflowRun& run);
  // The chat text of a report.
  static std::string FormatReport(const RunReport& report);

 private:
  std::string generateSummary(const WorkflowRun& run, const Metrics& metrics);
  std::string analyzeFailures(const std::vector<std::shared_ptr<Task>>& failed);
  // The reply's content, or nullopt when the call failed or ran past the bound.
  std::optional<std::string> ask(const std::string& prompt);

  const std::shared_ptr<llm::LLMProvider> llm_;
  const platform::Logger log_;
  const std::shared_ptr<const platform::WallClock> clock_;
  const std::chrono::milliseconds callTimeout_;
  // Model calls run here, so a call that ignores its deadline is left behind.
  platform::TaskGroup calls_;
};

// The logger gains layer = "report".
std::shared_ptr<ReportLayer> NewReportLayer(std::shared_ptr<llm::LLMProvider> llm, const platform::Logger& log,
                                            std::shared_ptr<const platform::WallClock> clock);

// "999ms", "1.5s", "2.0min", "1.0h".
std::string formatDuration(std::int64_t ms);

}  // namespace orbilune::collaboration
