#pragma once
// The skills as the skill routes manage them: a stored row (table skills)
// and a registry entry, kept in step. Every change goes to the row first and
// to the registry only once the row change held, so a failed store never
// leaves a registry entry the table lacks. No lock spans both: a concurrent
// list may see one change before the other.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/model/skill.h"
#include "internal/service/skill/skill.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::repository {
class SkillRepository;
}

namespace orbilune::service::skill {

class SkillSystem;

// One skill as listed: its stored row and its registry entry, at least one
// of them present.
struct CatalogSkill {
  std::optional<model::Skill> row;
  // Null when the registry does not know the id (a stored skill after a
  // restart, or one whose entry was replaced elsewhere).
  std::shared_ptr<const Skill> entry;
};

struct NewSkill {
  std::string name;  // taken as given, blanks and all
  std::string description;
  std::vector<SkillAction> actions;
  std::vector<std::string> triggers;
};

// Errors are the store's own; a missing row is nullopt (or false).
class SkillCatalog {
 public:
  SkillCatalog(std::shared_ptr<repository::SkillRepository> rows, std::shared_ptr<SkillSystem> registry);

  // Every stored row by name (each with its entry), then the entries that
  // have no row, in the registry's order.
  platform::Result<std::vector<CatalogSkill>> List(const platform::Context& ctx) const;
  // A row under a new UUID, enabled, with no definition; then its entry
  // with the actions and triggers. nullopt when a stored row has exactly
  // this name.
  platform::Result<std::optional<CatalogSkill>> Register(const platform::Context& ctx, NewSkill skill) const;
  // nullopt without a stored row, whatever the registry holds.
  platform::Result<std::optional<CatalogSkill>> Get(const platform::Context& ctx, const std::string& id) const;
  // The row, then the entry (a built-in tool's too, until the next start);
  // false without a stored row.
  platform::Result<bool> Delete(const platform::Context& ctx, const std::string& id) const;
  // The row's flag, then the entry's when the registry has the id; false
  // without a stored row.
  platform::Result<bool> SetEnabled(const platform::Context& ctx, const std::string& id, bool enabled) const;

 private:
  const std::shared_ptr<repository::SkillRepository> rows_;
  const std::shared_ptr<SkillSystem> registry_;
};

}  // namespace orbilune::service::skill
