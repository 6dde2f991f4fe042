#pragma once
// Vocabulary tables shared across the server. Both are constant-initialised,
// so they hold their values before any start-up code runs, and are never
// changed, so any thread may read them without a lock.

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orbilune::constants {

struct NodeTypeLabel {
  std::string_view type;  // the type of a workflow node
  std::string_view label;
};

inline constexpr std::array<NodeTypeLabel, 6> NodeTypeLabels = {{
    {"skill", "技能节点"},
    {"task", "任务节点"},
    {"condition", "条件分支"},
    {"merge", "合并节点"},
    {"approval", "审批节点"},
    {"notify", "通知节点"},
}};

struct RoleCapabilities {
  std::string_view role;
  std::span<const std::string_view> skills;  // ids of built-in tools
};

namespace detail {
inline constexpr std::array<std::string_view, 2> kCodeAndFiles = {"code_executor", "file_reader"};
inline constexpr std::array<std::string_view, 1> kFiles = {"file_reader"};
inline constexpr std::array<std::string_view, 2> kCodeAndShell = {"code_executor", "shell_command"};
}  // namespace detail

// The default skills of each agent role. A role with an empty list asks for
// no skills, which differs from a role that is not listed.
inline constexpr std::array<RoleCapabilities, 11> AgentCapabilities = {{
    {"backend", detail::kCodeAndFiles},
    {"backend-dev", detail::kCodeAndFiles},
    {"frontend", detail::kCodeAndFiles},
    {"frontend-dev", detail::kCodeAndFiles},
    {"designer", detail::kCodeAndFiles},
    {"reviewer", detail::kCodeAndFiles},
    {"document", detail::kFiles},
    {"qa", detail::kCodeAndShell},
    {"tester", detail::kCodeAndShell},
    {"coordinator", {}},
    {"architect", {}},
}};

// The role's list (compared case-sensitively), even when it is empty; for
// a role not in the table, "code_executor" and "file_reader".
std::vector<std::string> GetAgentCapabilities(std::string_view role);

}  // namespace orbilune::constants
