/*
 * Turns a collaboration task into a skill run or a code executor run and reports either in the
 * same TaskResult shape. ExecuteTask looks the agent up, settles on one folder, lets
 * findMatchingSkill choose from the agent's skills by the task's description, and falls back to
 * the code executor when no skill fits or the run does not succeed. SetWorkspace changes the
 * folder for later calls, while a running call keeps the one it read.
 */
#include "internal/agent/local_adapter.h"

#include <utility>

#include "internal/service/common/json_text.h"
#include "internal/service/skill/call_root.h"
#include "pkg/platform/format.h"
#include "pkg/platform/unicode/case_map.h"
#include "pkg/platform/value.h"

namespace orbilune::agent {
namespace {

using platform::Context;
using platform::Result;
using platform::Value;

// Tried in this order against the text and the skill's name.
constexpr std::string_view kSkillKeywords[] = {"web",    "html", "前端", "界面",   "backend", "后端", "api",
                                               "test",   "测试", "review", "审查", "code",    "代码", "data",
                                               "数据",   "file", "文件", "db",     "database", "数据库"};

}  // namespace

// An earlier skill wins even if a later one fits more closely, so the order of the agent's skills
// matters. An empty text is contained in the first name already, so the first skill is returned.
std::string findMatchingSkill(const std::vector<std::string>& skills, std::string_view text) {
  const std::string lower = platform::toLowerUnicode(text);
  for (const std::string& skill : skills) {
    const std::string name = platform::toLowerUnicode(skill);
    if (lower.contains(name) || name.contains(lower)) return skill;
    for (std::string_view keyword : kSkillKeywords) {
      // The keyword has to occur in both: "build a web page" fits the skill "web-design" through
      // "web", though neither contains the other.
      if (lower.contains(keyword) && name.contains(keyword)) return skill;
    }
  }
  return "";
}

std::vector<std::string> extractFilesFromSkillResult(const SkillResult* result) {
  std::vector<std::string> files;
  if (!result || result->Output.empty()) return files;
  const auto& out = result->Output;
  if (auto it = out.find("files"); it != out.end()) {
    if (const Value::List* list = it->second.asList()) {
      // Only a list of texts counts, as a whole.
      std::vector<std::string> texts;
      // One other value voids the list: ["a.txt", 3] adds nothing, while the single keys below are
      // still read.
      bool allTexts = true;
      for (const Value& v : *list) {
        if (const std::string* s = v.getString()) {
          texts.push_back(*s);
        } else {
          allTexts = false;
          break;
        }
      }
      if (allTexts) files = std::move(texts);
    }
  }
  for (const char* key : {"file", "path", "workspace"}) {
    if (auto it = out.find(key); it != out.end()) {
      if (const std::string* s = it->second.getString(); s && !s->empty()) files.push_back(*s);
    }
  }
  return files;
}

// workspace_ starts empty, so until SetWorkspace is called a task without a work folder goes to
// the code executor's directory.
LocalAdapter::LocalAdapter(std::shared_ptr<AgentRegistry> registry, std::shared_ptr<CodeExecutor> codeExec,
                           std::shared_ptr<SkillExecutor> skillExec, platform::Logger logger,
                           std::shared_ptr<const platform::SteadyClock> steady)
    : registry_(std::move(registry)),
      codeExec_(std::move(codeExec)),
      skillExec_(std::move(skillExec)),
      log_(logger.with("component", "local_agent_adapter")),
      steady_(std::move(steady)) {}

void LocalAdapter::SetWorkspace(std::string dir) {
  {
    std::lock_guard lock(workspaceMu_);
    // Copied, since dir is still needed for the code executor; that call comes after the lock is
    // released, so this mutex is not held while the executor takes its own.
    workspace_ = dir;
  }
  if (codeExec_) codeExec_->SetWorkspace(std::move(dir));
}

bool LocalAdapter::HealthCheck(const Context&) { return registry_ != nullptr; }

Result<TaskResult> LocalAdapter::ExecuteTask(const Context& ctx, const std::string& agentID, const std::string& name,
                                             const std::string& description, std::chrono::milliseconds timeout,
                                             const std::string& workFolder) {
  const auto start = steady_->now();
  const auto agent = registry_ ? registry_->GetAgent(agentID) : std::nullopt;
  if (!agent) {
    return TaskResult{.Error = platform::sprintf("agent %s not found", agentID), .DurationMs = steady_->millisSince(start)};
  }
  log_.info().str("agent_id", agentID).str("agent_name", agent->Name).strs("skills", agent->Skills)
      .msg("dispatching task to local agent");

  std::shared_ptr<SkillExecutor> skillExec;
  std::string folder;
  {
    // Read together under the lock and used from these copies on, so a SetWorkspace in mid-task
    // cannot split the call over two folders.
    std::lock_guard lock(workspaceMu_);
    skillExec = skillExec_;
    folder = workFolder.empty() ? workspace_ : workFolder;
  }
  // One folder for the whole call: the caller's, else the run's sandbox
  // last set, else the code executor's (the default workspace).
  if (folder.empty() && codeExec_) folder = codeExec_->workspaceDir();
  // The root is set once, where the run started; only a call that comes
  // without one is confined to its folder.
  const Context rooted = service::skill::callRootOf(ctx) ? ctx : service::skill::withCallRoot(ctx, folder);

  if (!agent->Skills.empty() && skillExec) {
    if (const std::string skill = findMatchingSkill(agent->Skills, description); !skill.empty()) {
      log_.info().str("skill", skill).str("task", name).msg("executing via skill");
      // The time-out is passed in seconds with fractions: 1500 ms becomes 1.5.
      Value::Map args{{"task", Value(name)},
                      {"prompt", Value(description)},
                      {"timeout", Value(std::chrono::duration<double>(timeout).count())}};
      auto ran = skillExec->ExecuteSkill(rooted, skill, std::move(args));
      // An error value and a result with Success false both lead on to the code executor.
      if (ran && ran->Success) {
        // Output is the skill's output as JSON text, or empty when it cannot be encoded; the task
        // still counts as successful.
        return TaskResult{.Success = true,
                          .Output = service::common::encodeJson(Value(ran->Output)).value_or(std::string()),
                          .FilesCreated = extractFilesFromSkillResult(&*ran),
                          .DurationMs = steady_->millisSince(start)};
      }
      auto warn = log_.warn();
      if (!ran) warn.err(ran.error());
      warn.str("skill", skill).msg("skill execution failed, falling back to code executor");
    }
  }

  if (codeExec_) {
    // Gets the folder as an argument rather than through a call root. Error can be set beside
    // Success true, as after a failed build step.
    CodeExecutionResult code = codeExec_->ExecuteTaskIn(ctx, folder, name, description);
    return TaskResult{.Success = code.Success,
                      .Output = std::move(code.Output),
                      .Error = std::move(code.Error),
                      .FilesCreated = std::move(code.FilesCreated),
                      .DurationMs = steady_->millisSince(start)};
  }
  // Reached without a code executor when no skill fitted or the one tried did not succeed.
  return TaskResult{.Error = platform::sprintf("no executor available for agent %s", agentID),
                    .DurationMs = steady_->millisSince(start)};
}

std::shared_ptr<LocalAdapter> NewLocalAdapter(std::shared_ptr<AgentRegistry> registry,
                                              std::shared_ptr<CodeExecutor> codeExec,
                                              std::shared_ptr<SkillExecutor> skillExec, platform::Logger logger,
                                              std::shared_ptr<const platform::SteadyClock> steady) {
  return std::make_shared<LocalAdapter>(std::move(registry), std::move(codeExec), std::move(skillExec),
                                        std::move(logger), std::move(steady));
}

}  // namespace orbilune::agent
