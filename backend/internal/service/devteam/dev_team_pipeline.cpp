/*
 * Takes a task through a chain of model calls and gathers the outcomes into one response. The
 * coordinator's reply drives the run: its text goes whole into the design, frontend and backend
 * prompts, and it is also parsed into sub-tasks, which are kept for the workflow record. The
 * sub-tasks do not decide which steps run; that depends on which members the team has. Role steps
 * turn model errors into failed results, so only a failed coordinator ends the run early. The
 * order matters: routing comes before the workflow is opened, design before implementation, and
 * the QA verdict before the summary.
 */
#include "internal/service/devteam/dev_team_pipeline.h"

#include <exception>
#include <optional>
#include <utility>

#include "internal/service/devteam/dev_team_assignment.h"
#include "internal/service/devteam/dev_team_service.h"
#include "pkg/platform/background.h"
#include "pkg/platform/channel.h"
#include "pkg/platform/format.h"
#include "pkg/platform/steady_clock.h"

namespace orbilune::service::devteam {
namespace {

// Gives the empty string for an empty list and puts no blank at either end, so a sub-task without
// natures is routed by its name alone.
std::string joinBlank(const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += ' ';
    out += parts[i];
  }
  return out;
}

// An exact id "coordinator" wins wherever it stands in the list. Otherwise the first member in
// list order that fits by role or by id is taken, so a team "web" whose coordinator has the id
// "web-coordinator" is served by the loop.
std::optional<config::TeamMember> findCoordinator(const config::DevTeam& team) {
  if (auto m = team.GetMember("coordinator")) return m;
  for (const auto& m : team.Members) {
    if (m.Role == "coordinator" || m.ID.contains("-coordinator")) return m;
  }
  return std::nullopt;
}

// Scheme, host and port: the address with its path cut off.
std::string withoutPath(std::string_view address) {
  const auto scheme = address.find("://");
  const auto from = scheme == std::string_view::npos ? 0 : scheme + 3;
  const auto slash = address.find('/', from);
  return std::string(slash == std::string_view::npos ? address : address.substr(0, slash));
}

// Tags follow the fixed order of this list, not the order of the team's members: a team listing qa
// before backend gives "@backend、@qa". The result is empty when the team has none of these ids.
std::string roleTags(const config::DevTeam& team) {
  std::string out;
  for (const std::string_view role : {"architect", "frontend", "backend", "qa", "reviewer"}) {
    if (!hasMember(team, role)) continue;
    if (!out.empty()) out += "、";
    out += "@";
    out += role;
  }
  return out;
}

// Reports the run on every way out of the pipeline, whatever state the
// steps left it in.
class ReportedOnExit {
 public:
  // Keeps a reference to the sub-tasks, not a copy, so that the destructor passes on their last
  // state. The vector must therefore be declared before this object, which makes it outlive it.
  // Copying is deleted because a second object would report the same run twice.
  ReportedOnExit(TeamWorkflowManager& workflows, std::string runID, const std::vector<SubTask>& subTasks)
      : workflows_(workflows), runID_(std::move(runID)), subTasks_(subTasks) {}
  ReportedOnExit(const ReportedOnExit&) = delete;
  ReportedOnExit& operator=(const ReportedOnExit&) = delete;
  ~ReportedOnExit() { workflows_.UpdateWorkflowState(runID_, WorkflowState::Reported, subTasks_); }

  const std::string& runID() const { return runID_; }

 private:
  TeamWorkflowManager& workflows_;
  const std::string runID_;
  const std::vector<SubTask>& subTasks_;
};

// The fixed facts of one role step. The views point at string literals and the constants below
// live as long as the program, so a background task may hold a reference to one of them.
struct RoleStep {
  std::string_view memberID;  // the member's id and the result's member_id
  std::string_view action;
  std::string_view failurePrefix;
  std::string_view missingText;  // result of a skipped step
};

// The missing text is empty because executeArchitectDesignStep leaves before executeRoleStep when
// there is no architect.
constexpr RoleStep kDesign{"architect", "architect_design", "架构设计", ""};
constexpr RoleStep kFrontend{"frontend", "frontend_develop", "前端开发", "Frontend member not found"};
constexpr RoleStep kBackend{"backend", "backend_develop", "后端开发", "Backend member not found"};
constexpr RoleStep kQA{"qa", "qa_test", "QA测试", "QA member not found"};
constexpr RoleStep kReview{"reviewer", "code_review", "代码审查", "Reviewer not found"};

// One pipeline call over its copy of the team.
class PipelineRun {
 public:
  // Stores references and views only, so the context, team, model name and address must outlive
  // the object. CoordinateTask keeps them alive for the whole run, its own copy of the team
  // included.
  PipelineRun(const platform::Context& ctx, const config::DevTeam& team, const llm::LLMProvider* llm,
              std::string_view model, std::string_view diagnosisAddress)
      : ctx_(ctx), team_(team), llm_(llm), model_(model), diagnosisAddress_(diagnosisAddress) {}

  TaskResult executeCoordinatorStep(std::string_view task) const {
    const auto member = findCoordinator(team_);
    if (!member) {
      // A missing coordinator counts as failed, not skipped as for the other roles, because
      // CoordinateTask stops on "failed" and nothing later can work without a plan.
      return {.MemberID = "coordinator",
              .MemberName = "协调者",
              .Result = "Coordinator not found in team",
              .Status = "failed"};
    }
    const auto start = platform::steadyClock()->now();
    auto reply = chat(*member, coordinatorPrompt(task, team_));
    // The id is the fixed role word even when the member was found under another id such as
    // "web-coordinator"; the name is the member's own.
    TaskResult r{.MemberID = "coordinator",
                 .MemberName = member->Name,
                 .Action = "understand_and_decompose",
                 .DurationMs = platform::steadyClock()->millisSince(start)};
    if (reply) {
      r.Result = std::move(*reply);
      r.Status = "success";
    } else {
      r.Result = coordinatorFailureText(reply.error().message(), diagnosisAddress_);
      r.Status = "failed";
    }
    return r;
  }

  // Runs the step when the team has its member; a skipped result otherwise.
  TaskResult executeRoleStep(const RoleStep& step, const std::string& prompt) const {
    // Membership is tested before the clock starts and before any model call, so a skipped step
    // costs nothing and keeps a duration of 0.
    const auto member = team_.GetMember(step.memberID);
    if (!member) {
      return {.MemberID = std::string(step.memberID), .Result = std::string(step.missingText), .Status = "skipped"};
    }
    const auto start = platform::steadyClock()->now();
    auto reply = chat(*member, prompt);
    TaskResult r{.MemberID = std::string(step.memberID),
                 .MemberName = member->Name,
                 .Action = std::string(step.action),
                 .DurationMs = platform::steadyClock()->millisSince(start)};
    if (reply) {
      r.Result = std::move(*reply);
      r.Status = "success";
    } else {
      r.Result = roleStepFailureText(step.failurePrefix, reply.error().message());
      r.Status = "failed";
    }
    return r;
  }

  // Returns nothing, instead of a skipped result, when there is no architect. The response then
  // has no design entry at all, whereas a missing frontend, backend, QA or review member leaves a
  // skipped one.
  std::optional<TaskResult> executeArchitectDesignStep(std::string_view task, std::string_view coordinatorReply) const {
    if (!hasMember(team_, kDesign.memberID)) return std::nullopt;
    return executeRoleStep(kDesign, designPrompt(task, coordinatorReply));
  }

  // Frontend and backend at the same time; their results in the order
  // they finish.
  std::vector<TaskResult> executeParallelImplementation(std::string_view task, std::string_view coordinatorReply) const {
    // Room for two results, one per sender, so neither task has to wait for the receiver before it
    // can finish. The channel is declared ahead of the tasks because they use it by reference.
    platform::Channel<TaskResult> done(2);
    const auto run = [&](const RoleStep& step, std::string prompt) {
      // The prompt is moved into the task, as the parameter ends when this call returns. The step
      // can stay a reference since it names one of the constants above.
      return platform::spawn(ctx_, [this, &done, &step, prompt = std::move(prompt)](platform::Context stepCtx) {
        TaskResult r;
        try {
          // A fresh PipelineRun is made so that the model call uses the context handed to this
          // task; the other values are shared with the outer run.
          r = PipelineRun(stepCtx, team_, llm_, model_, diagnosisAddress_).executeRoleStep(step, prompt);
        } catch (const std::exception& e) {
          // An exception becomes a failed result so that each task still sends exactly one.
          // Without it the loop below would wait for a second result that nobody sends.
          r = {.MemberID = std::string(step.memberID),
               .Action = std::string(step.action),
               .Result = roleStepFailureText(step.failurePrefix, e.what()),
               .Status = "failed"};
        }
        (void)done.send(std::move(r));
      });
    };
    platform::Task frontend = run(kFrontend, frontendPrompt(task, coordinatorReply));
    platform::Task backend = run(kBackend, backendPrompt(task, coordinatorReply));
    std::vector<TaskResult> results;
    for (int i = 0; i < 2; ++i) {
      // Waits on the background context, not on ctx, so a cancelled request does not end the wait
      // while a task still uses this function's locals. Cancellation can reach the tasks through
      // their own context instead.
      auto r = done.receive(platform::Context::Background());
      if (r) results.push_back(std::move(*r));
    }
    return results;
  }

  TaskResult executeQAStep(std::string_view task) const { return executeRoleStep(kQA, qaPrompt(task)); }
  TaskResult executeReviewStep(std::string_view task) const { return executeRoleStep(kReview, reviewPrompt(task)); }

 private:
  // Each call is a fresh two-message conversation, the member's persona as system text and the
  // prompt as user text. Nothing is remembered between steps, so whatever a role must know has to
  // be in its prompt.
  platform::Result<std::string> chat(const config::TeamMember& member, const std::string& prompt) const {
    // A null provider is reported as an ordinary error, which the callers turn into a failed step.
    if (llm_ == nullptr) return platform::fail("no language-model provider");
    llm::ChatRequest req{.Model = std::string(model_),
                         .Messages = {{"system", member.Persona}, {"user", prompt}},
                         .Temperature = kRoleStepTemperature,
                         .MaxTokens = kRoleStepMaxTokens};
    auto reply = llm_->Chat(ctx_, req);
    if (!reply) return platform::fail(reply.error());
    return std::move(reply->Content);
  }

  const platform::Context& ctx_;
  const config::DevTeam& team_;
  const llm::LLMProvider* const llm_;
  const std::string_view model_;
  const std::string_view diagnosisAddress_;
};

}  // namespace

// Groups are tried from top to bottom and the first hit decides, so an error holding both "401"
// and "timeout" gets the credentials text. The words are matched as case-sensitive substrings, and
// an error that fits no group gets the general text at the end.
std::string coordinatorFailureText(std::string_view errorText, std::string_view address) {
  const auto says = [&](std::initializer_list<std::string_view> words) {
    for (const auto w : words) {
      if (errorText.contains(w)) return true;
    }
    return false;
  };
  if (says({"401", "unauthorized", "invalid", "authentication failed"})) {
    return platform::sprintf(
        "LLM API 认证失败 (401 Unauthorized)\n错误详情: %s\n\n诊断步骤:\n1. 确认 config.yaml 中 llm.provider 设置为 "
        "'minimax'\n2. 确认 llm.api_key 填写了有效的 MiniMax API Key（非占位符，无 XXX）\n3. 确认 API Key "
        "未过期且有可用配额\n4. 确认 base_url 为 %s",
        errorText, address);
  }
  if (says({"timeout"})) {
    return platform::sprintf(
        "LLM API 请求超时\n错误详情: %s\n\n诊断步骤:\n1. 检查网络连接是否正常\n2. API 服务是否可达 (%s)\n3. "
        "请求内容是否过大，可尝试减少 max_tokens",
        errorText, withoutPath(address));
  }
  if (says({"connection refused", "connection reset"})) {
    return platform::sprintf(
        "LLM API 连接失败\n错误详情: %s\n\n诊断步骤:\n1. 确认 base_url 配置正确: %s\n2. 检查防火墙/代理设置\n3. "
        "确认网络可以访问 MiniMax API",
        errorText, address);
  }
  return platform::sprintf(
      "LLM调用失败: %s\n\n诊断步骤:\n1. 检查 config.yaml 中 llm.api_key 配置\n2. 检查 llm.provider 是否正确 "
      "(minimax/claude/openai)\n3. 检查 llm.base_url 配置\n4. 检查 llm.default_model 是否为支持的模型",
      errorText);
}

std::string roleStepFailureText(std::string_view prefix, std::string_view errorText) {
  return platform::sprintf(
      "%sLLM调用失败: %s\n\n请检查：\n1. config.yaml 中的 llm.api_key 是否正确配置\n2. API Key "
      "是否有效（不是占位符）",
      prefix, errorText);
}

bool qaVerdictFails(std::string_view reply) {
  constexpr std::string_view kTemplate = "通过/不通过";
  std::string rest(reply);
  // The search resumes at the place of the removal, because the text behind it has moved up to
  // that position. The phrase has to go first since it contains "不通过" itself: "结论（通过/不通过）：通过"
  // becomes "结论（）：通过" and is no failure, while "结论：不通过" stays and is one.
  for (auto at = rest.find(kTemplate); at != std::string::npos; at = rest.find(kTemplate, at)) {
    rest.erase(at, kTemplate.size());
  }
  if (rest.contains("不通过")) return true;
  std::string_view lines = rest;
  while (!lines.empty()) {
    const auto end = lines.find('\n');
    // Both words must stand on the same line, so a risk note that mentions "失败" elsewhere in the
    // reply does not count as a verdict. On the last line end is npos, which makes substr take the
    // rest.
    const std::string_view line = lines.substr(0, end);
    if (line.contains("结论") && line.contains("失败")) return true;
    if (end == std::string_view::npos) break;
    lines.remove_prefix(end + 1);
  }
  return false;
}

std::string completionReport(const std::vector<TaskResult>& steps) {
  std::string out = "## 团队协作完成报告\n\n";
  for (const auto& s : steps) {
    // Any status other than "failed" and "skipped" gets the check mark.
    const std::string_view icon = s.Status == "failed" ? "❌" : s.Status == "skipped" ? "\u23ED\uFE0F" : "✅";
    out += platform::sprintf("%s **%s** (%s): %dms\n", icon, s.MemberName, s.Action, s.DurationMs);
  }
  return out;
}

// The numbered "[任务名称] - 任务性质" lines asked for here are what parseSubTasksFromCoordinatorOutput
// reads back, so the format and that parser must change together. The five arguments fill the
// placeholders in order, with the role tags last.
std::string coordinatorPrompt(std::string_view task, const config::DevTeam& team) {
  return platform::sprintf(
      "你是任务协调者，负责分析用户需求并拆解任务。\n\n"
      "## 用户需求\n%s\n\n"
      "## 团队信息\n团队名称：%s\n\n%s\n%s\n"
      "## 任务分配流程（双重机制）\n"
      "1. 优先按团队工作流配置分配：任务匹配工作流步骤或路由规则时，由配置中的处理者（handler）负责\n"
      "2. 没有匹配的配置时，根据团队成员的能力智能判断分配\n\n"
      "## 你的职责\n"
      "1. 分析需求的关键点和复杂度\n"
      "2. 将需求拆解为具体的子任务（只列出任务名称，不做分配）\n"
      "3. 标明每个子任务的性质（如：架构设计、前端实现、后端开发、测试验证等）\n\n"
      "## 严格禁止\n"
      "- 禁止编写任何代码\n"
      "- 禁止给出具体实现\n"
      "- 禁止把任务分配给具体成员\n\n"
      "## 输出格式（必须严格遵守）\n\n【需求分析】\n- 需求理解：[简述理解的需求]\n- "
      "复杂度评估：[简单/中等/复杂]\n\n【任务拆解】\n根据可用角色（%s），列出需要完成的任务：\n1. [任务名称] - "
      "任务性质：[如：需要架构设计/前端实现/后端开发/测试验证等]\n2. [任务名称] - "
      "任务性质：[...]\n...\n\n【跳过步骤】\n列出因为缺少对应角色而跳过的步骤（如有）\n\n直接开始分析，不要添加其他内容。",
      task, team.Name, generateTeamMemberInfo(team.Members), generateWorkflowInfo(team), roleTags(team));
}

std::string designPrompt(std::string_view task, std::string_view coordinatorReply) {
  return platform::sprintf(
      "你是架构师，负责技术架构设计。\n\n"
      "## 用户原始需求\n%s\n\n"
      "## 协调者分析\n%s\n\n"
      "请给出：\n1. 技术架构\n2. 技术选型\n3. 目录结构\n4. 关键实现要点\n\n"
      "直接给出方案，不要询问确认。",
      task, coordinatorReply);
}

std::string frontendPrompt(std::string_view task, std::string_view coordinatorReply) {
  return platform::sprintf(
      "你是前端工程师，负责前端界面开发。\n"
      "【禁止自行设计，必须遵循架构师的设计方案！】\n\n"
      "## 用户需求\n%s\n\n"
      "## 协调者任务分配\n%s\n\n"
      "请完成：\n1. 页面与组件\n2. 状态管理\n3. 关键代码\n4. 技术要点\n\n"
      "直接开始开发，不要询问确认。",
      task, coordinatorReply);
}

std::string backendPrompt(std::string_view task, std::string_view coordinatorReply) {
  return platform::sprintf(
      "你是后端工程师，负责后端服务开发。\n"
      "【禁止自行设计，必须遵循架构师的设计方案！】\n\n"
      "## 用户需求\n%s\n\n"
      "## 协调者任务分配\n%s\n\n"
      "请完成：\n1. API 设计（路由、参数、返回值）\n2. 数据模型\n3. 业务逻辑\n4. 关键代码\n\n"
      "直接开始开发，不要询问确认。",
      task, coordinatorReply);
}

// The wording "通过/不通过" must stay equal to the template in qaVerdictFails. If the two differ, a
// reply that merely repeats this heading would be read as a failed test.
std::string qaPrompt(std::string_view task) {
  return platform::sprintf(
      "你是测试工程师，负责测试用例编写和质量保证。\n"
      "【必须严格执行测试，不通过就是失败！】\n\n"
      "## 用户需求\n%s\n\n"
      "请完成：\n1. 测试策略\n2. 关键测试用例\n3. 边界测试\n4. 风险评估\n5. 结论（通过/不通过）\n\n"
      "直接执行测试，给出明确的通过或失败结论。不要询问确认。",
      task);
}

std::string reviewPrompt(std::string_view task) {
  return platform::sprintf(
      "你是代码审查员，负责代码质量审查。\n\n"
      "## 用户需求\n%s\n\n"
      "请给出：\n1. 代码质量评估\n2. 可能的问题\n3. 安全建议\n4. 性能建议\n\n"
      "直接执行审查，不要询问确认。",
      task);
}

platform::Result<TeamResponse> DevTeamService::CoordinateTask(const platform::Context& ctx,
                                                              const TaskRequest& req) const {
  auto found = GetTeam(req.TeamID);
  // An unknown id falls back to the team "devteam", yet the error names the id that was asked for.
  // The response carries the id of the team that really ran.
  if (!found) found = GetTeam("devteam");
  if (!found) return platform::fail(ErrTeamNotFound(req.TeamID));
  const config::DevTeam team = std::move(*found);

  const auto start = platform::steadyClock()->now();
  TeamResponse resp{.TeamID = team.ID, .TeamName = team.Name, .Task = req.Task};
  const PipelineRun run(ctx, team, llm_.get(), defaultModel_, diagnosisAddress_);

  const TaskResult coordinator = run.executeCoordinatorStep(req.Task);
  // A copy is stored because plan refers into the local result; a reference into resp.Steps would
  // dangle once a later push_back moves the vector's elements.
  resp.Steps.push_back(coordinator);
  if (coordinator.Status == "failed") {
    // Returns before a workflow is opened, so a failed coordinator leaves no run in the workflow
    // manager.
    resp.Status = "failed";
    resp.TotalTimeMs = platform::steadyClock()->millisSince(start);
    return resp;
  }
  const std::string& plan = coordinator.Result;

  std::vector<SubTask> subTasks = parseSubTasksFromCoordinatorOutput(plan);
  bool unassigned = false;
  for (auto& t : subTasks) {
    // A sub-task without a routing hit keeps its empty assignee, and one such sub-task is enough
    // to send the whole list to the model, those already routed included. An empty list leaves the
    // flag false and makes no call.
    if (auto handler = matchTaskToWorkflow(team, t.Name, joinBlank(t.Natures))) {
      t.AssignedTo = std::move(*handler);
    }
    unassigned = unassigned || t.AssignedTo.empty();
  }
  if (unassigned) subTasks = assignTasksWithLLM(ctx, team, std::move(subTasks));

  // Opened only after the assignees are settled. From here on every way out, exceptions included,
  // ends with the Reported state.
  const ReportedOnExit record(*workflows_, workflows_->NewWorkflow(team.ID, req.Task), subTasks);

  const auto assignedTo = [&](std::string_view who) {
    for (const auto& t : subTasks) {
      if (t.AssignedTo == who) return true;
    }
    return false;
  };
  if (!assignedTo("architect") && hasMember(team, "architect")) {
    // The design step runs whenever the team has an architect, so a plan that gave that role
    // nothing gets a sub-task of its own to hold the design text. It goes to the front, and
    // assignedTo sees it because it reads the vector by reference.
    subTasks.insert(subTasks.begin(),
                    SubTask{.ID = "task-architect", .Name = "技术架构设计", .AssignedTo = "architect", .Status = "pending"});
  }
  if (assignedTo("architect")) {
    for (auto& t : subTasks) {
      if (t.AssignedTo == "frontend" || t.AssignedTo == "backend") t.DependsOn = {"task-architect"};
    }
  }

  if (auto design = run.executeArchitectDesignStep(req.Task, plan)) {
    for (auto& t : subTasks) {
      if (t.AssignedTo != "architect") continue;
      t.Status = "completed";
      // The text is copied here before the whole result is moved into the steps below; the other
      // order would copy from a moved-from string. Only the first sub-task of the architect
      // receives it.
      t.Result = design->Result;
      break;
    }
    resp.Steps.push_back(std::move(*design));
  }

  // Returns once both results are in, so QA starts after both implementation steps have ended.
  // Their order in the response can differ from run to run.
  for (auto& r : run.executeParallelImplementation(req.Task, plan)) resp.Steps.push_back(std::move(r));

  const TaskResult qa = run.executeQAStep(req.Task);
  resp.Steps.push_back(qa);
  resp.Steps.push_back(run.executeReviewStep(req.Task));

  // A reply that itself gives the failing verdict is no pass.
  const bool qaPassed = qa.Status == "success" && !qaVerdictFails(qa.Result);
  // A failed or skipped QA step gives the warning as well, so a team without a "qa" member never
  // gets the report. The report reads resp.Steps and must come after the review step is added.
  resp.Summary = qaPassed ? completionReport(resp.Steps) : std::string(kQAWarning);
  resp.Status = "completed";
  resp.TotalTimeMs = platform::steadyClock()->millisSince(start);
  // Records the QA outcome first; the guard's destructor then moves the run on to Reported when
  // the function returns.
  workflows_->UpdateWorkflowState(record.runID(), qaPassed ? WorkflowState::QAPassed : WorkflowState::DevCompleted,
                                  subTasks);
  return resp;
}

}  // namespace orbilune::service::devteam
