#pragma once
// LocalAdapter: carries out a collaboration task given to an agent of the
// registry, through one of the agent's skills when the task's text fits
// one, and otherwise (or when the skill run does not succeed) through the
// code executor.
//
// Locks: workspaceMu_ guards workspace_; a call reads it once at its start.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "internal/agent/agent_registry.h"
#include "internal/agent/code_executor.h"
#include "internal/agent/skill_executor.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/logger.h"

namespace orbilune::agent {

struct TaskResult {
  bool Success = false;
  std::string Output;
  std::string Error;
  std::vector<std::string> FilesCreated;
  int64_t DurationMs = 0;
};

// The interface of an agent platform.
class AgentAdapter {
 public:
  virtual ~AgentAdapter() = default;
  // workFolder is where the calling run's code is written for this task;
  // empty: the adapter's current one. The skills' file tools keep to the
  // call root ctx carries, which the run set where it started.
  virtual platform::Result<TaskResult> ExecuteTask(const platform::Context& ctx, const std::string& agentID,
                                                   const std::string& name, const std::string& description,
                                                   std::chrono::milliseconds timeout,
                                                   const std::string& workFolder = {}) = 0;
  virtual bool HealthCheck(const platform::Context& ctx) = 0;
  virtual std::string Platform() const = 0;
};

// The first of skills whose lower-cased name and the lower-cased text
// contain one another, or that shares one of the adapter's keywords with
// the text, tried name by name; empty when none fits.
std::string findMatchingSkill(const std::vector<std::string>& skills, std::string_view text);

// The paths a skill's output names at its top level: the texts of "files",
// then "file", "path" and "workspace" when they are non-empty texts.
std::vector<std::string> extractFilesFromSkillResult(const SkillResult* result);

class LocalAdapter final : public AgentAdapter {
 public:
  // codeExec may be null: a task no skill carries then fails in its result.
  // skillExec may be null: every task goes to the code executor.
  // A task's duration is measured on steady.
  LocalAdapter(std::shared_ptr<AgentRegistry> registry, std::shared_ptr<CodeExecutor> codeExec,
               std::shared_ptr<SkillExecutor> skillExec, platform::Logger logger,
               std::shared_ptr<const platform::SteadyClock> steady = platform::steadyClock());

  // The adapter's and its code executor's directory, for the tasks that follow.
  void SetWorkspace(std::string dir);

  // Never an error value: every failure is in the result. The time-out is
  // handed to the skill as its "timeout" argument only. A call whose ctx
  // carries no call root starts the run here: its work folder becomes the
  // root; one that carries a root keeps it, whatever the folder.
  platform::Result<TaskResult> ExecuteTask(const platform::Context& ctx, const std::string& agentID,
                                           const std::string& name, const std::string& description,
                                           std::chrono::milliseconds timeout,
                                           const std::string& workFolder = {}) override;
  bool HealthCheck(const platform::Context& ctx) override;
  std::string Platform() const override { return "local"; }

 private:
  const std::shared_ptr<AgentRegistry> registry_;
  const std::shared_ptr<CodeExecutor> codeExec_;
  const std::shared_ptr<SkillExecutor> skillExec_;
  const platform::Logger log_;
  const std::shared_ptr<const platform::SteadyClock> steady_;

  mutable std::mutex workspaceMu_;  // guards workspace_
  std::string workspace_;
};

std::shared_ptr<LocalAdapter> NewLocalAdapter(
    std::shared_ptr<AgentRegistry> registry, std::shared_ptr<CodeExecutor> codeExec,
    std::shared_ptr<SkillExecutor> skillExec, platform::Logger logger,
    std::shared_ptr<const platform::SteadyClock> steady = platform::steadyClock());

}  // namespace orbilune::agent
