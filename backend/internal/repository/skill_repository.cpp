/*
 * Stores skills through Crud and keeps their times: Create sets both, while Update, Enable and
 * Disable renew just the update time. Whole-row writes go through Crud, but switching a skill on
 * or off is a direct UPDATE that needs no loaded row.
 */
#include "internal/repository/skill_repository.h"

#include "pkg/platform/orm/crud.h"
#include "pkg/platform/text.h"

namespace orbilune::repository {
namespace {

using platform::Context;
using platform::Result;

class SqliteSkillRepository final : public SkillRepository {
 public:
  SqliteSkillRepository(std::shared_ptr<platform::orm::Db> db, std::shared_ptr<const platform::WallClock> clock)
      : skills_(std::move(db)), clock_(std::move(clock)) {}

  Result<void> Create(const Context& ctx, Skill& skill) override {
    // Only an empty id is replaced, and the caller finds the new one in its own object.
    if (skill.ID.empty()) skill.ID = platform::newUUIDv4();
    // One reading of the clock serves both fields, so a new skill has exactly equal creation and
    // update times.
    skill.CreatedAt = skill.UpdatedAt = model::DateTime::nowUTC(*clock_);
    return skills_.create(ctx, skill);
  }

  Result<std::optional<Skill>> GetByID(const Context& ctx, const std::string& id) override {
    return skills_.getByID(ctx, id);
  }

  Result<std::optional<Skill>> GetByName(const Context& ctx, const std::string& name) override {
    // Goes through the mapper because the lookup is by name and not by key; optionalRecord turns
    // the outcome into an optional.
    return platform::orm::optionalRecord(skills_.mapper().findOne(skills_.db(), ctx, "WHERE name = ?", {name}));
  }

  Result<std::vector<Skill>> List(const Context& ctx, bool enabledOnly) override {
    if (enabledOnly) return skills_.list(ctx, "WHERE enabled = 1 ORDER BY name ASC");
    return skills_.list(ctx, "ORDER BY name ASC");
  }

  Result<void> Update(const Context& ctx, Skill& skill) override {
    skill.UpdatedAt = model::DateTime::nowUTC(*clock_);
    // The skill is handed over whole, CreatedAt included, so pass one that was loaded first rather
    // than one with a few fields filled in.
    return skills_.upsert(ctx, skill);
  }

  Result<void> Delete(const Context& ctx, const std::string& id) override { return skills_.remove(ctx, id); }

  Result<void> Enable(const Context& ctx, const std::string& id) override { return setEnabled(ctx, id, true); }

  Result<void> Disable(const Context& ctx, const std::string& id) override { return setEnabled(ctx, id, false); }

 private:
  // Touches two columns only, so a change to other fields made meanwhile is not overwritten by
  // stale values.
  Result<void> setEnabled(const Context& ctx, const std::string& id, bool enabled) {
    auto r = skills_.db().exec(ctx, "UPDATE skills SET enabled = ?, updated_at = ? WHERE id = ?",
                               {enabled, model::DateTime::nowUTC(*clock_).Value(), id});
    // The number of changed rows is not looked at, so an id that matches nothing is a success.
    if (!r) return platform::fail(r.error());
    return {};
  }

  platform::orm::Crud<Skill> skills_;
  std::shared_ptr<const platform::WallClock> clock_;
};

}  // namespace

std::shared_ptr<SkillRepository> NewSkillRepository(std::shared_ptr<platform::orm::Db> db,
                                                    std::shared_ptr<const platform::WallClock> clock) {
  return std::make_shared<SqliteSkillRepository>(std::move(db), std::move(clock));
}

}  // namespace orbilune::repository
