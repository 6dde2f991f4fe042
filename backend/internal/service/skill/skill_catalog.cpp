/*
 * Joins two stores of skills by id: the repository's rows and the in-memory registry's entries.
 * The row decides whether a skill exists for reading by id, deleting and switching, while listing
 * also shows entries without a row. Changes look the row up, write the table and then touch the
 * registry, returning early on a store error so that the registry stays as it was.
 */
#include "internal/service/skill/skill_catalog.h"

#include <set>
#include <utility>

#include "internal/repository/skill_repository.h"
#include "internal/service/skill/skill_system.h"
#include "pkg/platform/orm/db.h"
#include "pkg/platform/text.h"

namespace orbilune::service::skill {

using platform::Context;
using platform::Result;

SkillCatalog::SkillCatalog(std::shared_ptr<repository::SkillRepository> rows, std::shared_ptr<SkillSystem> registry)
    : rows_(std::move(rows)), registry_(std::move(registry)) {}

Result<std::vector<CatalogSkill>> SkillCatalog::List(const Context& ctx) const {
  // The false asks for disabled rows too, since a listing for management has to show them.
  auto rows = rows_->List(ctx, false);
  if (!rows) return platform::fail(rows.error());
  std::vector<CatalogSkill> out;
  std::set<std::string, std::less<>> stored;
  for (auto& row : *rows) {
    stored.insert(row.ID);
    // The entry is fetched while row.ID is still intact; the next statement moves the row away.
    auto entry = registry_->Get(row.ID);
    out.push_back({.row = std::move(row), .entry = std::move(entry)});
  }
  for (auto& entry : registry_->List()) {
    if (!stored.contains(entry->ID)) out.push_back({.row = std::nullopt, .entry = std::move(entry)});
  }
  return out;
}

Result<std::optional<CatalogSkill>> SkillCatalog::Register(const Context& ctx, NewSkill skill) const {
  // This lookup answers the ordinary duplicate without an insert. It cannot replace the check
  // after Create, because two requests may both find the name free.
  auto existing = rows_->GetByName(ctx, skill.name);
  if (!existing) return platform::fail(existing.error());
  if (*existing) return std::optional<CatalogSkill>();

  model::Skill row;
  row.ID = platform::newUUIDv4();
  row.Name = skill.name;
  row.Description = skill.description;
  row.Enabled = true;
  if (auto created = rows_->Create(ctx, row); !created) {
    // The name is the table's one unique column: another request stored it
    // between the lookup and the insert.
    if (platform::orm::isUniqueViolation(created.error())) return std::optional<CatalogSkill>();
    return platform::fail(created.error());
  }

  // The entry shares the row's id, which is what List and Get join on. It is filled in completely
  // before Register, as other requests can reach it from then on. The name and description were
  // copied into the row, so they can be moved here.
  auto entry = std::make_shared<Skill>();
  entry->ID = row.ID;
  entry->Name = std::move(skill.name);
  entry->Description = std::move(skill.description);
  entry->Enabled.store(true);
  entry->Actions = std::move(skill.actions);
  entry->Triggers = std::move(skill.triggers);
  registry_->Register(entry);
  return CatalogSkill{.row = std::move(row), .entry = std::move(entry)};
}

Result<std::optional<CatalogSkill>> SkillCatalog::Get(const Context& ctx, const std::string& id) const {
  auto row = rows_->GetByID(ctx, id);
  if (!row) return platform::fail(row.error());
  if (!*row) return std::optional<CatalogSkill>();
  // The first dereference opens the Result and the second the optional; both were checked above.
  return CatalogSkill{.row = std::move(**row), .entry = registry_->Get(id)};
}

Result<bool> SkillCatalog::Delete(const Context& ctx, const std::string& id) const {
  auto row = rows_->GetByID(ctx, id);
  if (!row) return platform::fail(row.error());
  // An unknown id ends here, so a registry entry that has no row is left in place.
  if (!*row) return false;
  if (auto removed = rows_->Delete(ctx, id); !removed) return platform::fail(removed.error());
  registry_->Unregister(id);
  return true;
}

Result<bool> SkillCatalog::SetEnabled(const Context& ctx, const std::string& id, bool enabled) const {
  auto row = rows_->GetByID(ctx, id);
  if (!row) return platform::fail(row.error());
  if (!*row) return false;
  auto changed = enabled ? rows_->Enable(ctx, id) : rows_->Disable(ctx, id);
  if (!changed) return platform::fail(changed.error());
  // An id the registry lacks is no failure: the row is what the routes show.
  if (enabled) registry_->Enable(id);
  else registry_->Disable(id);
  return true;
}

}  // namespace orbilune::service::skill
