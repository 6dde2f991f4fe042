#pragma once
// One task through a dev team's role line: coordinator, design, frontend
// and backend side by side, QA, review, then a report made without the
// model. The records here are what the team routes answer.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "internal/config/dev_teams.h"

namespace orbilune::service {

inline constexpr double kRoleStepTemperature = 0.7;
inline constexpr std::int64_t kRoleStepMaxTokens = 4096;

struct TaskRequest {
  std::string TeamID;
  std::string Task;
  std::map<std::string, std::string> Context;  // carried along, never read
};

// One role step.
struct TaskResult {
  std::string MemberID;    // the role word, not the member's own id
  std::string MemberName;  // empty for a skipped step
  std::string Action;      // empty for a skipped step and a missing coordinator
  std::string Result;
  std::string Status;  // "success", "failed" or "skipped"
  std::int64_t DurationMs = 0;

  bool operator==(const TaskResult&) const = default;
};

struct TeamResponse {
  std::string TeamID;
  std::string TeamName;
  std::string Task;
  std::string Status;  // "failed" when the coordinator failed, else "completed"
  std::vector<TaskResult> Steps;
  std::int64_t TotalTimeMs = 0;
  std::string Summary;
};

// The address the coordinator's diagnosis texts name, when nobody sets one:
// the MiniMax endpoint of the process's endpoint table.
std::string defaultDiagnosisAddress();

// The coordinator's result text for a failed model call, by what the
// error's text says (credentials, time-out, connection, anything else).
// address: the vendor address the texts tell the user to check.
std::string coordinatorFailureText(std::string_view errorText, std::string_view address);

// "架构设计" … "代码审查" and the error, with the checks to make.
std::string roleStepFailureText(std::string_view prefix, std::string_view errorText);

// Whether the QA reply itself gives a failing verdict: after the template's
// own "通过/不通过" is taken out, it still says "不通过", or a line naming
// the "结论" says "失败".
bool qaVerdictFails(std::string_view reply);

// "## 团队协作完成报告\n\n" and one line per step.
std::string completionReport(const std::vector<TaskResult>& steps);

// The user prompts of the role steps.
std::string coordinatorPrompt(std::string_view task, const config::DevTeam& team);
std::string designPrompt(std::string_view task, std::string_view coordinatorReply);
std::string frontendPrompt(std::string_view task, std::string_view coordinatorReply);
std::string backendPrompt(std::string_view task, std::string_view coordinatorReply);
std::string qaPrompt(std::string_view task);
std::string reviewPrompt(std::string_view task);

inline constexpr std::string_view kQAWarning = "\u26A0\uFE0F 任务未完成：QA测试未通过，需要修复后重新测试。";

}  // namespace orbilune::service
