#pragma once
// SkillExecutor: runs a stored, enabled skill for one agent behind the
// guards: the malicious-content scan of its definition, its permission
// record, its required parameters, and a 60 s bound on the run. Every run
// that is blocked, refused, finished or timed out leaves an audit row.
//
// Locks: cacheMu_ guards cache_ (a snapshot swapped whole on each load;
// readers keep the snapshot they took). Runs hold no lock.

#include <chrono>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "internal/model/datetime.h"
#include "internal/model/skill.h"
#include "internal/repository/agent_skill_repository.h"
#include "internal/repository/skill_repository.h"
#include "pkg/platform/clock.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/logger.h"
#include "pkg/platform/task_group.h"
#include "pkg/platform/value.h"

namespace orbilune::platform::orm {
class Db;
}
namespace orbilune::service::skill {
class SkillSystem;
class SkillPermissionManager;
class SkillAuditService;
class MaliciousScanner;
}  // namespace orbilune::service::skill

namespace orbilune::agent {

// The bound of one run, whatever the definition's timeout_sec says.
inline constexpr std::chrono::seconds kSkillRunTimeout{60};

struct ParamSchema {
  std::string Name;
  std::string Type;
  std::string Description;
  bool Required = false;
  // Any JSON value; null when the definition gives none.
  platform::Value Default;
};

// The JSON document of a skill row's definition column.
struct SkillDefinition {
  std::string Name;
  std::string Description;
  std::string Type;
  std::string Action;
  std::vector<ParamSchema> Params;
  // Carried, never read: every run is bounded by kSkillRunTimeout.
  int64_t TimeoutSec = 0;
};

struct SkillResult {
  // The name the caller asked for.
  std::string SkillName;
  // Exactly one key: "result" on success, "error" (a text) on failure.
  platform::Value::Map Output;
  bool Success = false;
  std::string Error;
  // When the run finished, UTC.
  model::DateTime Timestamp;
};

// "empty definition" for an empty text, "unmarshal skill definition: ..."
// with the decoder's text for one that does not decode.
platform::Result<SkillDefinition> ParseSkillDefinition(std::string_view definition);

// The permission a definition's action needs: "file_read", "file_write",
// "network", "exec", or "execute" when no rule fits.
std::string mapHandlerToAction(const SkillDefinition& def);

class SkillExecutor {
 public:
  // skillSys may be null: every run then fails inside its result. Loads
  // nothing. The results and the audit rows are stamped on clock.
  SkillExecutor(std::shared_ptr<platform::orm::Db> db, std::string agentID,
                std::shared_ptr<service::skill::SkillSystem> skillSys, platform::Logger logger,
                std::shared_ptr<const platform::WallClock> clock);
  // Waits for runs that outlived their callers (their contexts are cancelled).
  ~SkillExecutor();
  SkillExecutor(const SkillExecutor&) = delete;
  SkillExecutor& operator=(const SkillExecutor&) = delete;

  // Replaces the cache: the agent's own enabled skills first, then every
  // other enabled skill by name, each id once.
  platform::Result<void> LoadEnabledSkills(const platform::Context& ctx);
  // The cache, loaded first when it is empty. Callers share the snapshot.
  platform::Result<std::shared_ptr<const std::vector<model::Skill>>> ListSkills(const platform::Context& ctx);

  // Runs the first cached skill named name through the guards. The file
  // tools are confined by the call root ctx carries (set where the run
  // started: its sandbox or the default workspace), never by args: a
  // workspace_root in args is dropped, and the audited args show the call
  // root as workspace_root instead (none without a call root). A run that
  // fails inside the skill system is a result with Success false, not an
  // error.
  platform::Result<SkillResult> ExecuteSkill(const platform::Context& ctx, const std::string& name,
                                             platform::Value::Map args);

  // "Available skills:\n" and one "  - name: description\n" line a cached
  // skill, or "No skills available.".
  platform::Result<std::string> FormatSkillsForPrompt(const platform::Context& ctx);

  const std::string& agentID() const { return agentID_; }

 private:
  SkillResult simulateExecution(const platform::Context& ctx, const std::string& name, const SkillDefinition& def,
                                const platform::Value::Map& args) const;
  void audit(const model::Skill& skill, const std::string& name, const platform::Value::Map& args,
             const platform::Value& output, bool allowed) const;

  const std::string agentID_;
  const platform::Logger log_;
  const std::shared_ptr<const platform::WallClock> clock_;
  const std::shared_ptr<service::skill::SkillSystem> skillSys_;
  const std::shared_ptr<repository::SkillRepository> skills_;
  const std::shared_ptr<repository::AgentSkillRepository> agentSkills_;
  const std::shared_ptr<service::skill::SkillPermissionManager> permission_;
  const std::shared_ptr<service::skill::SkillAuditService> audit_;
  const std::shared_ptr<service::skill::MaliciousScanner> scanner_;

  mutable std::shared_mutex cacheMu_;  // guards cache_
  std::shared_ptr<const std::vector<model::Skill>> cache_;

  // Last: destroyed first, so no run outlives the members it reads.
  platform::TaskGroup runs_;
};

std::shared_ptr<SkillExecutor> NewSkillExecutor(std::shared_ptr<platform::orm::Db> db, std::string agentID,
                                                std::shared_ptr<service::skill::SkillSystem> skillSys,
                                                platform::Logger logger,
                                                std::shared_ptr<const platform::WallClock> clock);

}  // namespace orbilune::agent
