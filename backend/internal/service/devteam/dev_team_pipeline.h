#pragma once
// One task through a dev team's role line: coordinator, design, frontend
// and backend side by side, QA, review, then a report made without the
// model. The records it fills are in dev_team_records.h.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/config/dev_teams.h"
#include "internal/service/devteam/dev_team_records.h"

namespace orbilune::service::devteam {

inline constexpr double kRoleStepTemperature = 0.7;
inline constexpr std::int64_t kRoleStepMaxTokens = 4096;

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

}  // namespace orbilune::service::devteam
