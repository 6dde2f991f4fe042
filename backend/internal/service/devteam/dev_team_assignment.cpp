/*
 * Turns a coordinator's free-text plan into sub-tasks and gives each one an assignee.
 * parseSubTasksFromCoordinatorOutput numbers the tasks, assignTasksWithLLM asks the model to
 * assign them by those ids, and assignmentReplyJson with readAssignments turns the answer into a
 * table. Whenever the model gives no usable answer, keyword matching in guessAssignee decides
 * instead, so a model failure never fails the call. The file also renders the team and its
 * workflow as Markdown and matches single tasks to the team's routing rules.
 */
#include "internal/service/devteam/dev_team_assignment.h"

#include <map>
#include <utility>

#include "internal/service/devteam/dev_team_service.h"
#include "pkg/platform/format.h"
#include "pkg/platform/json/util.h"
#include "pkg/platform/unicode/case_map.h"
#include "pkg/platform/utf8.h"

namespace orbilune::service::devteam {
namespace {

constexpr std::string_view kFence = "```";

std::string trimmed(std::string_view s) { return std::string(platform::trimSpace(s)); }

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += sep;
    out += parts[i];
  }
  return out;
}

// Keeps empty pieces and returns at least one, so callers may read the first without a check. The
// separator must not be empty, or the loop would not advance. The pieces are views into s and live
// no longer than its text.
std::vector<std::string_view> splitAll(std::string_view s, std::string_view sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t at = s.find(sep); at != std::string_view::npos; at = s.find(sep, start)) {
    parts.push_back(s.substr(start, at - start));
    start = at + sep.size();
  }
  parts.push_back(s.substr(start));
  return parts;
}

// Removes the prefix once at most; text without it comes back unchanged.
std::string_view trimPrefix(std::string_view s, std::string_view prefix) {
  return s.starts_with(prefix) ? s.substr(prefix.size()) : s;
}

// The text after the first "." when that "." is not the last byte.
std::optional<std::string_view> afterInnerDot(std::string_view s) {
  const auto dot = s.find('.');
  if (dot == std::string_view::npos || dot + 1 >= s.size()) return std::nullopt;
  return s.substr(dot + 1);
}

// The id counts when it contains "-coordinator" at any position, so a prefixed id such as
// "web-coordinator" is recognised whatever its role says.
bool isCoordinator(const config::TeamMember& m) {
  return m.ID == "coordinator" || m.ID.contains("-coordinator") || m.Role == "coordinator";
}

std::string_view roleIcon(std::string_view role) {
  if (role == "qa" || role == "tester") return "🔍";
  if (role == "backend") return "\u2699\uFE0F";
  if (role == "frontend") return "🎨";
  if (role == "reviewer") return "📝";
  if (role == "architect") return "\U0001F3D7\uFE0F";
  return "👤";
}

// nature stays empty when the line names none.
struct SubTaskLine {
  std::string name;
  std::string nature;
};

// Tries three line forms in order, the most explicit first, since a line with a nature marker may
// also contain an arrow or a dot. "1. 登录页 - 任务性质：前端" gives the name "登录页" and the nature "前端". A
// line that fits no form is no sub-task.
std::optional<SubTaskLine> readSubTaskLine(std::string_view line) {
  SubTaskLine out;
  if (line.contains("- 任务性质：") || line.contains("- 性质：")) {
    const auto pieces = splitAll(line, "-");
    out.name = trimmed(pieces[0]);
    if (const auto rest = afterInnerDot(out.name)) out.name = trimmed(*rest);
    if (pieces.size() > 1) {
      out.nature = std::string(trimPrefix(trimPrefix(platform::trimSpace(pieces[1]), "任务性质："), "性质："));
    }
  } else if (const auto arrow = line.find("→"); arrow != std::string_view::npos) {
    // What follows the arrow is dropped: "2. 登录 → @frontend" gives only the name "登录", leaving the
    // assignee to the later steps.
    out.name = trimmed(line.substr(0, arrow));
    if (const auto dot = out.name.find('.'); dot != std::string::npos) out.name = trimmed(out.name.substr(dot + 1));
  } else if (const auto afterDot = afterInnerDot(line)) {
    const std::string_view rest = platform::trimSpace(*afterDot);
    const auto dash = rest.find('-');
    // A dash at the very start would leave the name empty, so then the whole rest becomes the
    // name.
    if (dash != std::string_view::npos && dash > 0) {
      out.name = trimmed(rest.substr(0, dash));
      out.nature = trimmed(rest.substr(dash + 1));
    } else {
      out.name = std::string(rest);
    }
  } else {
    // Headings and prose without a marker, an arrow or an inner dot end here.
    return std::nullopt;
  }
  if (out.name.empty()) return std::nullopt;
  return out;
}

// The model's answer: sub-task id → assignee, a later entry winning. The
// error text is the decoder's, as the console line shows it.
platform::Result<std::map<std::string, std::string>> readAssignments(std::string_view text) {
  namespace json = platform::json;
  // Checked first because syntaxError supplies the message; the parser below is run without
  // exceptions and would only say that it failed.
  if (!json::isValidJson(text)) return platform::fail(json::syntaxError(text));
  const auto doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded()) return platform::fail("invalid character in JSON input");
  std::map<std::string, std::string> table;
  // null counts as an empty list, not an error, so every task then goes to guessAssignee.
  if (doc.is_null()) return table;
  if (!doc.is_array()) {
    return platform::fail(platform::sprintf("json: cannot unmarshal %s into Go value of type []service.taskAssignment",
                                            json::typeName(doc)));
  }
  for (const auto& entry : doc) {
    if (entry.is_null()) continue;
    // One entry of the wrong type rejects the whole answer; entries already read are not used.
    if (!entry.is_object()) {
      return platform::fail(platform::sprintf("json: cannot unmarshal %s into Go value of type service.taskAssignment",
                                              json::typeName(entry)));
    }
    std::string taskID;
    std::string assignee;
    if (auto r = json::readField(entry, "task_id", taskID); !r) return platform::fail(r.error());
    if (auto r = json::readField(entry, "assignee", assignee); !r) return platform::fail(r.error());
    table.insert_or_assign(std::move(taskID), std::move(assignee));
  }
  return table;
}

}  // namespace

bool hasMember(const config::DevTeam& team, std::string_view id) {
  for (const auto& m : team.Members) {
    if (m.ID == id) return true;
  }
  return false;
}

// Coordinators are left out of the list, so a team made up only of them yields the heading alone.
std::string generateTeamMemberInfo(const std::vector<config::TeamMember>& members) {
  if (members.empty()) return "暂无团队成员";
  std::string out = "## 团队成员列表\n";
  for (const auto& m : members) {
    if (isCoordinator(m)) continue;
    if (m.Duty.empty()) {
      out += platform::sprintf("- %s **%s** (@%s)\n", roleIcon(m.Role), m.Name, m.ID);
    } else {
      out += platform::sprintf("- %s **%s** (@%s): %s\n", roleIcon(m.Role), m.Name, m.ID, m.Duty);
    }
  }
  return out;
}

// Each section appears only when its part of the configuration is filled; with none filled, only
// the main heading is returned.
std::string generateWorkflowInfo(const config::DevTeam& team) {
  std::string out = "## 团队工作流配置\n";
  const auto& flow = team.Workflow;
  if (!flow.DefaultFlow.empty()) {
    out += "### 默认工作流\n";
    for (const auto& step : flow.DefaultFlow) {
      std::string handler = "@" + step.Handler;
      // A parallel step lists all its handlers, as in "@frontend + @backend"; without a handler
      // list it falls back to the single Handler.
      if (step.Parallel && !step.Handlers.empty()) {
        std::vector<std::string> tags;
        for (const auto& h : step.Handlers) tags.push_back("@" + h);
        handler = join(tags, " + ");
      }
      out += platform::sprintf("- 步骤%d: %s → %s\n", step.Step, step.Description, handler);
    }
  }
  if (!flow.SimpleFlow.empty()) {
    out += "### 简单工作流\n";
    for (const auto& step : flow.SimpleFlow) out += platform::sprintf("- %s\n", step.Description);
  }
  if (!team.RoutingRules.empty()) {
    out += "### 任务路由规则\n";
    for (const auto& rule : team.RoutingRules) {
      if (rule.Keywords.empty()) continue;
      out += platform::sprintf("- 关键词[%s] → @%s\n", join(rule.Keywords, ", "), rule.Handler);
    }
  }
  return out;
}

// Reads the output line by line and skips whatever readSubTaskLine does not recognise.
std::vector<SubTask> parseSubTasksFromCoordinatorOutput(std::string_view output) {
  std::vector<SubTask> subTasks;
  for (const auto raw : splitAll(output, "\n")) {
    const std::string_view line = platform::trimSpace(raw);
    if (line.empty()) continue;
    auto read = readSubTaskLine(line);
    if (!read) continue;
    // The id counts accepted tasks, not lines, so skipped lines leave no gaps: the first task is
    // "task-1" even below a heading. Natures gets exactly one entry, which may be an empty string.
    subTasks.push_back({.ID = platform::sprintf("task-%d", subTasks.size() + 1),
                        .Name = std::move(read->name),
                        .Natures = {std::move(read->nature)},
                        .Status = "pending"});
  }
  return subTasks;
}

// Routing rules come before workflow steps, each in configured order, and the first hit wins.
// Matching ignores case and looks for the pattern inside the task's name or natures, so the
// keyword "API" hits a task named "user api". No hit gives an empty optional.
std::optional<std::string> matchTaskToWorkflow(const config::DevTeam& team, std::string_view taskName,
                                               std::string_view natures) {
  const std::string name = platform::toLowerUnicode(taskName);
  const std::string nature = platform::toLowerUnicode(natures);
  const auto hit = [&](std::string_view pattern) {
    const std::string p = platform::toLowerUnicode(pattern);
    return name.contains(p) || nature.contains(p);
  };
  for (const auto& rule : team.RoutingRules) {
    for (const auto& keyword : rule.Keywords) {
      // A hit whose handler is not on the team is passed over and the search goes on.
      if (hit(keyword) && hasMember(team, rule.Handler)) return rule.Handler;
    }
  }
  for (const auto& step : team.Workflow.DefaultFlow) {
    if (hit(step.Description) && hasMember(team, step.Handler)) return step.Handler;
    for (const auto& handler : step.Handlers) {
      if (hit(handler) && hasMember(team, handler)) return handler;
    }
  }
  return std::nullopt;
}

// Goes by the order of the natures, then of the rows, and takes the first keyword whose member is
// on the team. "API设计" contains "设计" and goes to the architect; on a team without one, "api" sends
// it to the backend.
std::string guessAssignee(const std::vector<std::string>& natures, const config::DevTeam& team) {
  struct Row {
    std::vector<std::string_view> keywords;
    std::string_view member;
  };
  // Latin keywords must be lower case here, because the nature is lowered before the comparison.
  static const std::vector<Row> kRows = {
      {{"架构", "设计", "方案"}, "architect"}, {{"前端", "界面", "ui"}, "frontend"},
      {{"后端", "服务", "api"}, "backend"},    {{"测试", "验证"}, "qa"},
      {{"审查", "review"}, "reviewer"},
  };
  for (const auto& raw : natures) {
    const std::string nature = platform::toLowerUnicode(raw);
    for (const auto& row : kRows) {
      for (const auto keyword : row.keywords) {
        if (nature.contains(keyword) && hasMember(team, row.member)) return std::string(row.member);
      }
    }
  }
  // No keyword decided, so the first of these on the team takes the task, and the coordinator when
  // there is none of them.
  for (const std::string_view fallback : {"frontend", "backend", "architect"}) {
    if (hasMember(team, fallback)) return std::string(fallback);
  }
  return "coordinator";
}

// Fills only empty assignments; a task that already has an assignee keeps it.
std::vector<SubTask> assignTasksFallback(std::vector<SubTask> subTasks, const config::DevTeam& team) {
  for (auto& t : subTasks) {
    if (t.AssignedTo.empty()) t.AssignedTo = guessAssignee(t.Natures, team);
  }
  return subTasks;
}

// The task numbers in the prompt match the ids given by parseSubTasksFromCoordinatorOutput only
// while the list keeps its order: entry 2 is "task-2". The sample answer shows the model the id
// form that readAssignments looks for.
std::string buildAssignmentPrompt(const std::vector<SubTask>& subTasks, const config::DevTeam& team) {
  std::string taskLines;
  for (std::size_t i = 0; i < subTasks.size(); ++i) {
    std::string natures = join(subTasks[i].Natures, ", ");
    // A single empty nature also joins to an empty string, so tasks parsed without one get this
    // label too.
    if (natures.empty()) natures = "通用任务";
    taskLines += platform::sprintf("%d. 【%s】任务性质: %s\n", i + 1, subTasks[i].Name, natures);
  }
  std::string memberLines;
  for (const std::string_view tag : {"@architect", "@frontend", "@backend", "@qa", "@reviewer"}) {
    // Only roles present on this team are offered; substr drops the "@" because member ids are
    // stored without it.
    if (const auto member = team.GetMember(tag.substr(1))) {
      memberLines += platform::sprintf("- %s (%s)\n", tag, member->Name);
    }
  }
  return platform::sprintf(
             "你是一个任务分配专家，负责根据任务性质智能分配任务给团队成员。\n\n## 任务列表\n%s\n\n## "
             "可用团队成员\n%s\n\n## 分配规则\n根据每个任务的【任务性质】智能分配给最合适的成员：\n- "
             "架构设计/技术方案 → @architect\n- 前端界面开发/UI实现 → @frontend\n- 后端服务开发/API实现 → "
             "@backend\n- 测试用例/质量验证 → @qa\n- 代码审查/质量评估 → @reviewer\n- 通用/简单任务 → "
             "根据任务性质判断\n\n## 输出格式\n返回JSON数组格式：\n",
             taskLines, memberLines) +
         "[\n"
         "  {\"task_id\": \"task-1\", \"assignee\": \"@frontend\"},\n"
         "  {\"task_id\": \"task-2\", \"assignee\": \"@backend\"}\n"
         "]"
         "\n\n只返回JSON，不要其他内容。";
}

// Takes the text between the opening fence and the last one, since models often wrap JSON in a
// code block. For "```json\n[]\n```" the cut starts at 7 and the last fence is at 11, leaving "[]"
// after trimming. With no fence, or an opening one that is never closed, the whole trimmed reply
// is returned.
std::string assignmentReplyJson(std::string_view reply) {
  const std::string_view text = platform::trimSpace(reply);
  std::string_view taken = text;
  const auto lastFence = text.rfind(kFence);
  const auto between = [&](std::size_t start) {
    if (lastFence != std::string_view::npos && lastFence > start) taken = text.substr(start, lastFence - start);
  };
  if (const auto open = text.find("```json"); open != std::string_view::npos) {
    // The 4 skips the "json" after the fence.
    between(open + kFence.size() + 4);
  } else if (const auto fence = text.find(kFence); fence != std::string_view::npos) {
    between(fence + kFence.size());
  }
  return trimmed(taken);
}

// Asks the model once for all tasks together. A missing provider, a failed call and an unreadable
// answer each write a console line and end in assignTasksFallback, so the caller gets every task
// back with an assignee.
std::vector<SubTask> DevTeamService::assignTasksWithLLM(const platform::Context& ctx, const config::DevTeam& team,
                                                        std::vector<SubTask> subTasks) const {
  if (subTasks.empty()) return subTasks;
  llm::ChatRequest req{.Model = defaultModel_,
                       .Messages = {{"system", "你是一个任务分配专家，擅长根据任务性质智能分配任务。"},
                                    {"user", buildAssignmentPrompt(subTasks, team)}},
                       .Temperature = kAssignmentTemperature,
                       .MaxTokens = kAssignmentMaxTokens};
  // A missing provider is turned into an error result so that it shares the failure path of a
  // refused call.
  auto reply = llm_ ? llm_->Chat(ctx, req)
                    : platform::Result<llm::ChatResponse>(platform::fail("no language-model provider"));
  if (!reply) {
    console_(platform::sprintf("LLM任务分配失败: %v，使用默认分配\n", reply.error()));
    return assignTasksFallback(std::move(subTasks), team);
  }
  const auto table = readAssignments(assignmentReplyJson(reply->Content));
  if (!table) {
    console_(platform::sprintf("解析LLM分配结果失败: %v，使用默认分配\n", table.error()));
    return assignTasksFallback(std::move(subTasks), team);
  }
  for (auto& t : subTasks) {
    const auto it = table->find(t.ID);
    // The table's entry replaces any earlier assignee, and "@frontend" and "frontend" both become
    // "frontend". A task the model left out is guessed on its own; the rest of the answer still
    // counts.
    t.AssignedTo = it != table->end() ? std::string(trimPrefix(it->second, "@")) : guessAssignee(t.Natures, team);
  }
  return subTasks;
}

}  // namespace orbilune::service::devteam
