#include "internal/repository/skill_repository.h"

#include "internal/repository/record_mappers.h"
#include "pkg/platform/text.h"

namespace orbilune::repository {
namespace {

using platform::Context;
using platform::Result;

class SqliteSkillRepository final : public SkillRepository {
 public:
  explicit SqliteSkillRepository(std::shared_ptr<platform::orm::Db> db) : db_(std::move(db)) {}

  Result<void> Create(const Context& ctx, Skill& skill) override {
    if (skill.ID.empty()) skill.ID = platform::newUUIDv4();
    skill.CreatedAt = skill.UpdatedAt = model::DateTime::nowUTC();
    return skillMapper().insert(*db_, ctx, skill);
  }

  Result<std::optional<Skill>> GetByID(const Context& ctx, const std::string& id) override {
    return optionalRecord(skillMapper().findOne(*db_, ctx, "WHERE id = ?", {id}));
  }

  Result<std::optional<Skill>> GetByName(const Context& ctx, const std::string& name) override {
    return optionalRecord(skillMapper().findOne(*db_, ctx, "WHERE name = ?", {name}));
  }

  Result<std::vector<Skill>> List(const Context& ctx, bool enabledOnly) override {
    if (enabledOnly) return skillMapper().findMany(*db_, ctx, "WHERE enabled = 1 ORDER BY name ASC");
    return skillMapper().findMany(*db_, ctx, "ORDER BY name ASC");
  }

  Result<void> Update(const Context& ctx, Skill& skill) override {
    skill.UpdatedAt = model::DateTime::nowUTC();
    return saveRecord(*db_, ctx, skillMapper(), skill, skill.ID);
  }

  Result<void> Delete(const Context& ctx, const std::string& id) override {
    if (auto r = skillMapper().remove(*db_, ctx, {id}); !r) return platform::fail(r.error());
    return {};
  }

  Result<void> Enable(const Context& ctx, const std::string& id) override {
    return setEnabled(ctx, id, true);
  }

  Result<void> Disable(const Context& ctx, const std::string& id) override {
    return setEnabled(ctx, id, false);
  }

 private:
  Result<void> setEnabled(const Context& ctx, const std::string& id, bool enabled) {
    auto r = db_->exec(ctx, "UPDATE skills SET enabled = ?, updated_at = ? WHERE id = ?",
                       {enabled, model::DateTime::nowUTC().Value(), id});
    if (!r) return platform::fail(r.error());
    return {};
  }

  std::shared_ptr<platform::orm::Db> db_;
};

}  // namespace

std::shared_ptr<SkillRepository> NewSkillRepository(std::shared_ptr<platform::orm::Db> db) {
  return std::make_shared<SqliteSkillRepository>(std::move(db));
}

}  // namespace orbilune::repository
