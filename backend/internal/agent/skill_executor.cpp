/*
 * Turns a stored skill row into a guarded, time-limited run. ExecuteSkill finds the row in a
 * cached snapshot, decodes its JSON definition, then applies the content scan, the permission
 * check and the required-parameter check in that order before simulateExecution calls the skill
 * system on a task group. Trouble before or around the run comes back as an error, while a failure
 * the skill system reports comes back as an ordinary result with Success false. The snapshot is
 * filled on first need and stays in use until LoadEnabledSkills swaps in another.
 */
#include "internal/agent/skill_executor.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <mutex>
#include <set>

#include <nlohmann/json.hpp>

#include "internal/repository/skill_permission_repository.h"
#include "internal/service/skill/call_root.h"
#include "internal/service/common/json_text.h"
#include "internal/service/skill/malicious_scanner.h"
#include "internal/service/skill/skill_audit_service.h"
#include "internal/service/skill/skill_permission_manager.h"
#include "internal/service/skill/skill_system.h"
#include "pkg/platform/format.h"
#include "pkg/platform/json/util.h"
#include "pkg/platform/result_slot.h"
#include "pkg/platform/text.h"
#include "pkg/platform/unicode/case_map.h"

namespace orbilune::agent {
namespace {

using platform::containsAny;
using platform::Context;
using platform::Result;
using platform::Value;
namespace pj = platform::json;

// A null element leaves out at its defaults and is no error, so "params": [null] still adds one
// parameter, with an empty name.
Result<void> readParam(const nlohmann::json& j, ParamSchema& out) {
  if (j.is_null()) return {};
  if (!j.is_object()) {
    return platform::fail(platform::sprintf("json: cannot unmarshal %s into Go struct field SkillDefinition.params of type agent.ParamSchema",
                                            pj::typeName(j)));
  }
  // The braced list is built in full before the loop starts, so all five fields are read even when
  // the first fails. The error returned is the first in field order, and out may then be partly
  // filled.
  for (auto r : {pj::readField(j, "name", out.Name), pj::readField(j, "type", out.Type),
                 pj::readField(j, "description", out.Description), pj::readField(j, "required", out.Required),
                 pj::readField(j, "default", out.Default)}) {
    if (!r) return r;
  }
  return {};
}

Result<SkillDefinition> decodeDefinition(std::string_view text) {
  const auto parsed = service::common::parseJsonLikeGo(text);
  if (!parsed) return platform::fail(pj::syntaxError(text));
  SkillDefinition def;
  // The text null decodes to an empty definition instead of failing; its empty Action later maps
  // to the "execute" permission.
  if (parsed->is_null()) return def;
  if (!parsed->is_object()) {
    return platform::fail(
        platform::sprintf("json: cannot unmarshal %s into Go value of type agent.SkillDefinition", pj::typeName(*parsed)));
  }
  for (auto r : {pj::readField(*parsed, "name", def.Name), pj::readField(*parsed, "description", def.Description),
                 pj::readField(*parsed, "type", def.Type), pj::readField(*parsed, "action", def.Action),
                 pj::readField(*parsed, "timeout_sec", def.TimeoutSec)}) {
    if (!r) return platform::fail(r.error());
  }
  // A missing or null params leaves the list empty, and one bad element fails the whole
  // definition.
  if (const nlohmann::json* params = pj::findKey(*parsed, "params"); params && !params->is_null()) {
    if (!params->is_array()) {
      return platform::fail(platform::sprintf(
          "json: cannot unmarshal %s into Go struct field SkillDefinition.params of type []agent.ParamSchema",
          pj::typeName(*params)));
    }
    for (const auto& p : *params) {
      ParamSchema param;
      if (auto r = readParam(p, param); !r) return platform::fail(r.error());
      def.Params.push_back(std::move(param));
    }
  }
  return def;
}

// Given means present, not null, and not an empty text; 0 and false count.
bool given(const Value::Map& args, const std::string& name) {
  auto it = args.find(name);
  if (it == args.end() || it->second.isNull()) return false;
  // getString gives null for a value that is not text, which is how numbers and booleans count as
  // given.
  const std::string* text = it->second.getString();
  return !text || !text->empty();
}

Value::Map errorOutput(std::string text) { return Value::Map{{"error", Value(std::move(text))}}; }

}  // namespace

// A row without a definition arrives here as an empty text, so it can be listed but not executed.
Result<SkillDefinition> ParseSkillDefinition(std::string_view definition) {
  if (definition.empty()) return platform::fail("empty definition");
  auto def = decodeDefinition(definition);
  if (!def) return platform::fail(platform::errorf("unmarshal skill definition: %w", def.error()));
  return def;
}

// Rules match substrings and the first hit wins, so their order decides mixed names. "http_get"
// has no "file" and becomes "network"; "file_http_get" becomes "file_read" because the file rules
// come first; "run_curl" is "network", not "exec"; "file_delete" fits no rule and becomes
// "execute".
std::string mapHandlerToAction(const SkillDefinition& def) {
  const std::string action = platform::toLowerUnicode(def.Action);
  const bool file = action.find("file") != std::string::npos;
  if (file && containsAny(action, {"read", "list", "get", "cat", "show"})) return "file_read";
  if (file && containsAny(action, {"write", "edit", "create", "put", "patch"})) return "file_write";
  if (containsAny(action, {"network", "http", "fetch", "curl", "wget", "request"})) return "network";
  if (containsAny(action, {"exec", "run", "command", "shell", "terminal"})) return "exec";
  return "execute";
}

// Members initialize in declaration order, so clock_ is already set when the repositories take it;
// the clock parameter has been moved from by then and must not be used. cache_ starts as an empty
// vector, not a null pointer, because ListSkills dereferences it unchecked.
SkillExecutor::SkillExecutor(std::shared_ptr<platform::orm::Db> db, std::string agentID,
                             std::shared_ptr<service::skill::SkillSystem> skillSys, platform::Logger logger,
                             std::shared_ptr<const platform::WallClock> clock)
    : agentID_(std::move(agentID)),
      log_(logger.with("component", "skill_executor")),
      clock_(std::move(clock)),
      skillSys_(std::move(skillSys)),
      skills_(repository::NewSkillRepository(db, clock_)),
      agentSkills_(repository::NewAgentSkillRepository(db)),
      permission_(std::make_shared<service::skill::SkillPermissionManager>(
          repository::NewSkillPermissionRepository(db, clock_))),
      audit_(service::skill::NewSkillAuditService(db, clock_)),
      scanner_(service::skill::NewMaliciousScanner()),
      cache_(std::make_shared<const std::vector<model::Skill>>()),
      runs_(log_) {}

// Runs before any member is destroyed: a late simulateExecution still reads skillSys_, log_ and
// clock_ through this object.
SkillExecutor::~SkillExecutor() { runs_.shutdown(); }

// Both queries finish before the lock is taken, so readers are not held up by the database, and a
// failure of either leaves the old snapshot in place.
Result<void> SkillExecutor::LoadEnabledSkills(const Context& ctx) {
  auto own = agentSkills_->GetSkillsByAgent(ctx, agentID_);
  if (!own) return platform::fail(platform::errorf("GetSkillsByAgent: %w", own.error()));
  std::vector<model::Skill> loaded;
  std::set<std::string> ids;
  for (auto& s : *own) {
    if (!s.Enabled) continue;
    ids.insert(s.ID);
    loaded.push_back(std::move(s));
  }
  auto enabled = skills_->List(ctx, true);
  if (!enabled) return platform::fail(platform::errorf("List enabled skills: %w", enabled.error()));
  for (auto& s : *enabled) {
    // insert reports false for an id already taken from the agent's own list. With own skills A
    // and a disabled B, and A and C enabled overall, the result is A, C. The agent's own rows stay
    // in front, so they win when ExecuteSkill looks for the first match by name.
    if (ids.insert(s.ID).second) loaded.push_back(std::move(s));
  }
  // Counted here because the vector is moved into the snapshot below.
  const auto count = static_cast<int64_t>(loaded.size());
  {
    std::unique_lock lock(cacheMu_);
    cache_ = std::make_shared<const std::vector<model::Skill>>(std::move(loaded));
  }
  log_.debug().i64("count", count).msg("skills loaded");
  return {};
}

// An empty snapshot counts as not loaded, so an agent without skills queries the database on every
// call. The shared lock must end before LoadEnabledSkills, which takes the same mutex exclusively
// and would otherwise deadlock. Two callers may both load; the last swap stays.
Result<std::shared_ptr<const std::vector<model::Skill>>> SkillExecutor::ListSkills(const Context& ctx) {
  {
    std::shared_lock lock(cacheMu_);
    if (!cache_->empty()) return cache_;
  }
  if (auto r = LoadEnabledSkills(ctx); !r) return platform::fail(r.error());
  std::shared_lock lock(cacheMu_);
  return cache_;
}

void SkillExecutor::audit(const model::Skill& skill, const std::string& name, const Value::Map& args,
                          const Value& output, bool allowed) const {
  // A lost audit row must not fail the call it records.
  (void)audit_->Log(skill.ID, agentID_, name, Value(args), output, allowed);
}

// Has no error path of its own: a missing skill system, a failed call and a thrown std::exception
// each become an "error" output, so ExecuteSkill can tell them from a timeout.
SkillResult SkillExecutor::simulateExecution(const Context& ctx, const std::string& name, const SkillDefinition& def,
                                             const Value::Map& args) const {
  SkillResult result{.SkillName = name};
  if (!skillSys_) {
    log_.error().str("skill", name).msg("skillSys not available - skill execution not possible");
    result.Output = errorOutput("skill executor not properly configured (skillSys missing)");
  } else {
    const std::string action = def.Action.empty() ? std::string("execute") : def.Action;
    // A placeholder; the call or the catch overwrites it before it is read.
    Result<Value> ran = platform::fail("skill execution failed");
    try {
      ran = skillSys_->Execute(ctx, name, action, args);
    } catch (const std::exception& e) {
      ran = platform::fail(e.what());
    }
    if (ran) {
      result.Output = Value::Map{{"result", std::move(*ran)}};
      result.Success = true;
    } else {
      log_.error().err(ran.error()).str("skill", name).str("action", action).msg("skill execution failed");
      result.Output = errorOutput(ran.error().message());
    }
  }
  result.Timestamp = model::DateTime::nowUTC(*clock_);
  return result;
}

Result<SkillResult> SkillExecutor::ExecuteSkill(const Context& ctx, const std::string& name, Value::Map args) {
  auto cached = ListSkills(ctx);
  if (!cached) return platform::fail(platform::errorf("list skills: %w", cached.error()));
  // rows and skill point into the snapshot that cached keeps alive, so a concurrent reload cannot
  // invalidate them.
  const auto& rows = **cached;
  const auto row = std::find_if(rows.begin(), rows.end(), [&](const model::Skill& s) { return s.Name == name; });
  if (row == rows.end()) return platform::fail(platform::errorf("skill %q not found or not enabled", name));
  const model::Skill& skill = *row;

  const std::string definition = skill.Definition.value_or(std::string());
  auto def = ParseSkillDefinition(definition);
  if (!def) return platform::fail(platform::errorf("parse definition for %s: %w", name, def.error()));

  // The run never takes a root from its arguments; the audit shows the
  // root used as workspace_root, written here from the typed root.
  args.erase("workspace_root");
  // Copied after the erase, so a root supplied by the caller reaches neither map. The call root is
  // added to this copy alone; the run gets args without it.
  Value::Map audited = args;
  if (const std::filesystem::path* root = service::skill::callRootOf(ctx)) {
    audited.insert_or_assign("workspace_root", Value(root->string()));
  }

  // Scans the raw text, not the decoded fields, so keys the decoder ignores are covered too.
  if (const auto scan = scanner_->ScanJSON(definition); scan.Detected) {
    audit(skill, name, audited, Value(scan.Reason), false);
    return platform::fail(platform::errorf("skill blocked: %s", scan.Reason));
  }
  // The permission is looked up by skill id and by the category derived from the action, not by
  // the action's own text.
  if (auto allowed = permission_->Enforce(skill.ID, mapHandlerToAction(*def)); !allowed) {
    audit(skill, name, audited, Value(allowed.error().message()), false);
    return platform::fail(allowed.error());
  }
  for (const ParamSchema& p : def->Params) {
    // Checked against audited, not args, so a skill that requires workspace_root is satisfied by
    // the call root on the context.
    if (p.Required && !given(audited, p.Name)) {
      return platform::fail(platform::errorf("missing required parameter: %s", p.Name));
    }
  }

  // The run keeps its own copies: it may outlive this call. The root stays
  // on the context, which the dispatch alone takes it from.
  auto ran = platform::runWithTimeout<SkillResult>(
      runs_, ctx, kSkillRunTimeout,
      [this, name, definition = *def, args](Context runCtx) -> Result<SkillResult> {
        return simulateExecution(runCtx, name, definition, args);
      });
  // simulateExecution returns a plain result, so an error here comes from the bounded call and not
  // from the skill system.
  if (!ran) {
    audit(skill, name, audited, Value("timeout"), false);
    return platform::fail(platform::errorf("skill %q execution timed out after %v", name, kSkillRunTimeout));
  }
  // The true flag records that the guards let the run through, not that it succeeded: an output of
  // {"error": ...} is audited the same way.
  audit(skill, name, audited, Value(ran->Output), true);
  return ran;
}

// The definition's description wins over the row's. A row whose definition does not decode is
// still listed, with the row's own description.
Result<std::string> SkillExecutor::FormatSkillsForPrompt(const Context& ctx) {
  auto cached = ListSkills(ctx);
  if (!cached) return platform::fail(cached.error());
  if ((*cached)->empty()) return std::string("No skills available.");
  std::string out = "Available skills:\n";
  for (const model::Skill& s : **cached) {
    std::string description = s.Description;
    if (auto def = ParseSkillDefinition(s.Definition.value_or(std::string())); def && !def->Description.empty()) {
      description = def->Description;
    }
    out += platform::sprintf("  - %s: %s\n", s.Name, description);
  }
  return out;
}

std::shared_ptr<SkillExecutor> NewSkillExecutor(std::shared_ptr<platform::orm::Db> db, std::string agentID,
                                                std::shared_ptr<service::skill::SkillSystem> skillSys,
                                                platform::Logger logger,
                                                std::shared_ptr<const platform::WallClock> clock) {
  return std::make_shared<SkillExecutor>(std::move(db), std::move(agentID), std::move(skillSys), std::move(logger),
                                         std::move(clock));
}

}  // namespace orbilune::agent
