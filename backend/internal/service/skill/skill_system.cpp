/*
 * Keeps the skill registry and routes calls to the rows of the dispatch table. Execute finds the
 * action's handler name under the shared lock, releases it, then settles the root in applyCallRoot
 * and runs the row through dispatchHandler. ExecuteTool bypasses the registry and goes from the
 * tool name straight to its row. Both paths end in makeCall, which gathers what a row needs.
 */
#include "internal/service/skill/skill_system.h"

#include <cassert>

#include "pkg/platform/format.h"
#include "pkg/platform/value.h"
#include "pkg/platform/unicode/case_map.h"

namespace orbilune::service::skill {

SkillSystem::SkillSystem(DispatchTable table, SkillSystemOptions options)
    : table_(std::move(table)),
      env_(platform::requireEnv(std::move(options.env), "SkillSystem")),
      dbQuery_(std::move(options.dbQuery)),
      children_(tools::requireChildren(std::move(options.children), "SkillSystem")),
      rootSource_(std::move(options.allowedRoots)),
      log_(std::move(options.logger)),
      skillsDirectory_(std::move(options.skillsDirectory)) {}

void SkillSystem::Register(std::shared_ptr<Skill> skill) {
  // Builds with NDEBUG drop this test, so callers must pass a record.
  assert(skill && "Register needs a record");
  std::unique_lock lock(mu_);
  const std::string id = skill->ID;
  // Replacing releases only the registry's share of the old record: whoever got it from Get keeps
  // it, but later Enable and Disable calls act on the new one.
  registry_[id] = std::move(skill);
}

void SkillSystem::Unregister(std::string_view id) {
  std::unique_lock lock(mu_);
  // The map's std::less<> lets find take a string_view without building a string; erasing by
  // iterator keeps that. An unknown id is ignored.
  if (auto it = registry_.find(id); it != registry_.end()) registry_.erase(it);
}

std::shared_ptr<const Skill> SkillSystem::Get(std::string_view id) const {
  std::shared_lock lock(mu_);
  const auto it = registry_.find(id);
  return it == registry_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<const Skill>> SkillSystem::List() const {
  // The result is a snapshot: later registrations do not change the vector, and its records
  // outlive an Unregister.
  std::shared_lock lock(mu_);
  std::vector<std::shared_ptr<const Skill>> out;
  out.reserve(registry_.size());
  for (const auto& [id, skill] : registry_) out.push_back(skill);
  return out;
}

std::vector<std::shared_ptr<const Skill>> SkillSystem::GetBuiltinSkills() const { return List(); }

bool SkillSystem::Enable(std::string_view id) {
  std::unique_lock lock(mu_);
  const auto it = registry_.find(id);
  if (it == registry_.end()) return false;
  it->second->Enabled.store(true);
  return true;
}

bool SkillSystem::Disable(std::string_view id) {
  // The exclusive lock keeps the switch from falling between Execute's checks, which hold the
  // shared one. A call already past them runs on to its end.
  std::unique_lock lock(mu_);
  const auto it = registry_.find(id);
  if (it == registry_.end()) return false;
  it->second->Enabled.store(false);
  return true;
}

ToolResult SkillSystem::Execute(const platform::Context& ctx, std::string_view skillID, std::string_view action,
                                const Params& params) const {
  // A copy, because the record may be replaced or destroyed once the lock is released, and a
  // pointer into its actions would then dangle.
  std::string handler;
  {
    std::shared_lock lock(mu_);
    const auto it = registry_.find(skillID);
    if (it == registry_.end()) return platform::fail(platform::errorf("skill %q not found", skillID));
    const Skill& skill = *it->second;
    if (!skill.Enabled.load()) return platform::fail(platform::errorf("skill %q is disabled", skillID));
    const SkillAction* found = nullptr;
    // The first action of that name wins; a later one with the same name is not reached.
    for (const auto& a : skill.Actions) {
      if (a.Name == action) {
        found = &a;
        break;
      }
    }
    if (!found) return platform::fail(platform::errorf("action %q not found on skill %q", action, skillID));
    handler = found->Handler;
  }
  const Rooted rooted = applyCallRoot(ctx, skillID, handler, params);
  // A refusal stands in for the row's result and so gets the same prefix: handler "file_reader"
  // with cause "x" reads "file_reader: x". The lookup errors above have no prefix, as no handler
  // is known yet.
  auto result = rooted.refusal ? *rooted.refusal : dispatchHandler(ctx, handler, action, rooted);
  if (!result) return platform::fail(platform::errorf("%s: %w", handler, result.error()));
  return result;
}

ToolResult SkillSystem::ExecuteSkillAction(const platform::Context& ctx, std::string_view skillID,
                                           std::string_view action, const Params& params) const {
  return Execute(ctx, skillID, action, params);
}

ToolResult SkillSystem::ExecuteTool(const platform::Context& ctx, std::string_view tool, const Params& params) const {
  const ToolRow* row = table_.tool(tool);
  if (!row) return platform::fail(platform::errorf("unknown tool: %s", tool));
  // No skill is involved, so the tool name also serves as the skill in the log. Errors are
  // returned without the prefix Execute adds.
  const Rooted rooted = applyCallRoot(ctx, tool, tool, params);
  if (rooted.refusal) return *rooted.refusal;
  return (*row)(makeCall(ctx, {}, rooted));
}

// Works on its own copy of params, so the caller's map stays as it was. The returned root is set
// only when the context carries one and it is allowed; otherwise it stays empty, with a refusal
// added if the table has one for name.
SkillSystem::Rooted SkillSystem::applyCallRoot(const platform::Context& ctx, std::string_view skill,
                                               std::string_view name, const Params& params) const {
  const platform::Logger& log = log_;
  const std::filesystem::path* root = callRootOf(ctx);
  const std::string chosen = root ? root->string() : std::string();
  Rooted out{params, {}, std::nullopt};
  if (const auto given = out.params.find("workspace_root"); given != out.params.end()) {
    const std::string* text = given->second.getString();
    // Decides only whether to log; the entry is erased either way. With root "/srv/a", a parameter
    // "/srv/a" goes silently, while "/srv/b" or a number is logged. Without a root, chosen is
    // empty and so any non-empty text is logged.
    if (!text || *text != chosen) {
      log.warn()
          .str("skill", skill)
          .str("dropped", text ? *text : platform::formatV(given->second))
          .str("workspace_root", chosen)
          .msg("workspace_root from the parameters dropped");
    }
    out.params.erase(given);
  }
  if (!root) return out;
  // The allowed list is worked out for each call that carries a root, not kept from construction.
  if (!rootAllowed(*root, allowedRoots(rootSource_, *env_))) {
    const RootRefusal* refusal = table_.rootRefusal(name);
    log.warn().str("skill", skill).str("workspace_root", chosen).boolean("refused", refusal != nullptr)
        .msg("call root lies in no allowed directory");
    if (refusal) out.refusal = (*refusal)();
    return out;
  }
  out.root = *root;
  return out;
}

ToolResult SkillSystem::dispatchHandler(const platform::Context& ctx, std::string_view handler, std::string_view action,
                                        const Rooted& rooted) const {
  const ToolRow* row = table_.handler(handler);
  // Through Execute the name shows twice: handler "foo" without a row gives "foo: unknown handler:
  // foo".
  if (!row) return platform::fail(platform::errorf("unknown handler: %s", handler));
  return (*row)(makeCall(ctx, action, rooted));
}

// Both callers keep rooted as a local until the row returns, so its params and root stay valid for
// the whole run. The cast is needed because weak_from_this gives a pointer to const in a const
// method.
ToolCall SkillSystem::makeCall(const platform::Context& ctx, std::string_view action, const Rooted& rooted) const {
  // weak_from_this().lock(): the shared_ptr holding the system, else none.
  return ToolCall{ctx, action, rooted.params, rooted.root,
                  std::const_pointer_cast<SkillSystem>(weak_from_this().lock()), dbQuery_, table_, *env_, children_};
}

bool SkillSystem::MatchesTrigger(std::string_view id, std::string_view text) const {
  std::shared_lock lock(mu_);
  const auto it = registry_.find(id);
  if (it == registry_.end() || !it->second->Enabled.load()) return false;
  const std::string lowered = platform::toLowerUnicode(text);
  for (const auto& trigger : it->second->Triggers) {
    // A plain substring test without word boundaries: the trigger "Rain" matches "training". An
    // empty trigger matches every text.
    if (lowered.find(platform::toLowerUnicode(trigger)) != std::string::npos) return true;
  }
  return false;
}

bool SkillSystem::Health() const {
  std::shared_lock lock(mu_);
  return !registry_.empty();
}

std::shared_ptr<SkillSystem> NewSkillSystem(DispatchTable table, SkillSystemOptions options) {
  // Created through make_shared so that makeCall finds an owner with weak_from_this and loop steps
  // can run.
  auto system = std::make_shared<SkillSystem>(std::move(table), std::move(options));
  system->registerBuiltinSkills();
  return system;
}

}  // namespace orbilune::service::skill
