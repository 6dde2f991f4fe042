#pragma once
// SkillSystem: the server's one in-memory registry of skills, and the one
// entry through which anything runs a skill (Execute, by skill and action)
// or a built-in tool (ExecuteTool, by tool name).
//
// Every call works in the root its Context carries (call_root.h), handed to
// the row as ToolCall::root; a workspace_root in the parameter map is
// dropped, so the tools keep to the server's choice.
//
// Locks: mu_ guards the registry map (and the records' Enabled flags are
// atomics that writers change under it); the peers of the options never
// change after construction. mu_ is not held while a handler or tool runs,
// so a loop step that re-enters ExecuteTool, or a minute-long command, never
// waits for or holds up Register and the other writers.

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "internal/service/skill/call_root.h"
#include "internal/service/skill/dispatch_table.h"
#include "internal/service/skill/skill.h"
#include "pkg/platform/env.h"
#include "pkg/platform/logger.h"

namespace orbilune::service::skill {

// The system's peers, fixed at construction.
struct SkillSystemOptions {
  // The tools take their clocks and directories from env. Required.
  std::shared_ptr<const platform::Env> env;
  // Where a dropped workspace_root or a refused root is told; by default nowhere.
  platform::Logger logger{std::make_shared<platform::LogSink>(nullptr)};
  // The allowed roots beyond the default workspace and file_writer's base.
  AllowedRootSource allowedRoots;
  // The db_query tool's database; none: db_query refuses.
  std::shared_ptr<tools::DbQueryTool> dbQuery;
  // skills.directory: the only place SKILL.md folders are read from when a
  // call names one; empty: none is read.
  std::filesystem::path skillsDirectory;
  // How the tools start their children and what those get of the server's
  // environment. Required.
  tools::ChildEnvironment children;
};

// Loop steps run through the system itself (weak_from_this), so one held by
// a shared_ptr is its own loop runner and never keeps itself alive; one held
// otherwise has none, and the loop handler refuses.
class SkillSystem : public std::enable_shared_from_this<SkillSystem> {
 public:
  // An empty registry over the given rows; NewSkillSystem is the usual way in.
  explicit SkillSystem(DispatchTable table, SkillSystemOptions options);

  // Stores the record under its ID, replacing one with the same id; no
  // field is checked.
  void Register(std::shared_ptr<Skill> skill);
  void Unregister(std::string_view id);
  // The shared record itself (later Enable/Disable show through it), or none.
  std::shared_ptr<const Skill> Get(std::string_view id) const;
  // Every record, in no fixed order.
  std::vector<std::shared_ptr<const Skill>> List() const;
  // The same as List: every registered skill, not only the built-ins.
  std::vector<std::shared_ptr<const Skill>> GetBuiltinSkills() const;
  // False when the id is not registered; true otherwise, even when the flag
  // already had that value.
  bool Enable(std::string_view id);
  bool Disable(std::string_view id);

  // Runs one action of an enabled skill; errors read "<handler>: <cause>".
  // No time-out of its own: ctx bounds the tools that honour it. A root
  // that lies in no allowed directory gets the file tools' own answer for
  // a path outside their root; other tools run without a root.
  ToolResult Execute(const platform::Context& ctx, std::string_view skillID, std::string_view action,
                     const Params& params) const;
  // What the tools take their clocks, directories and variables from.
  const platform::Env& env() const { return *env_; }
  const std::filesystem::path& skillsDirectory() const { return skillsDirectory_; }
  ToolResult ExecuteSkillAction(const platform::Context& ctx, std::string_view skillID, std::string_view action,
                                const Params& params) const;
  // Runs a built-in tool's main operation by its name, without consulting
  // the registry (a disabled skill's tool still runs).
  ToolResult ExecuteTool(const platform::Context& ctx, std::string_view tool, const Params& params) const;

  // Whether an enabled skill's trigger occurs in text, both lower-cased
  // with Unicode rules.
  bool MatchesTrigger(std::string_view id, std::string_view text) const;
  // True while at least one skill is registered.
  bool Health() const;

  // Adds the twenty built-in skills (part of NewSkillSystem).
  void registerBuiltinSkills();

 private:
  // params without workspace_root and the call's root (empty when it has
  // none or the root is not allowed), or the refusal of a rooted tool whose
  // root is not allowed. name is the handler or tool; skill names the call
  // in the log.
  struct Rooted {
    Params params;
    std::filesystem::path root;
    std::optional<ToolResult> refusal;
  };
  ToolResult dispatchHandler(const platform::Context& ctx, std::string_view handler, std::string_view action,
                             const Rooted& rooted) const;
  ToolCall makeCall(const platform::Context& ctx, std::string_view action, const Rooted& rooted) const;
  Rooted applyCallRoot(const platform::Context& ctx, std::string_view skill, std::string_view name,
                       const Params& params) const;

  const DispatchTable table_;

  mutable std::shared_mutex mu_;  // guards registry_
  std::map<std::string, std::shared_ptr<Skill>, std::less<>> registry_;

  const std::shared_ptr<const platform::Env> env_;
  const std::shared_ptr<tools::DbQueryTool> dbQuery_;
  const tools::ChildEnvironment children_;
  const AllowedRootSource rootSource_;
  const platform::Logger log_;
  const std::filesystem::path skillsDirectory_;
};

// A system holding the twenty built-ins.
std::shared_ptr<SkillSystem> NewSkillSystem(SkillSystemOptions options);
// The same over other rows (tests put fakes in place of tools).
std::shared_ptr<SkillSystem> NewSkillSystem(DispatchTable table, SkillSystemOptions options);

}  // namespace orbilune::service::skill
