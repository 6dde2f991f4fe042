/*
 * Plays through a race in SkillCatalog::Register, where the name appears in the table after the
 * lookup found nothing. The wrapper repository hides the name from the lookup while the real table
 * still decides on the insert. The second registration must then report the name as taken, not as
 * an error, and must leave the registry as it was.
 */
#include "internal/service/skill/skill_catalog.h"

#include <gtest/gtest.h>

#include "internal/repository/skill_repository.h"
#include "internal/service/skill/dispatch_table.h"
#include "internal/service/skill/skill_system.h"
#include "internal/service/skill/tests/skill_system_on_process.h"
#include "tests/harness/migrated_db.h"

namespace orbilune::service::skill {
namespace {

using platform::Context;
using platform::Result;

// The skill rows of a real table, but a name lookup that always misses: as
// when another request stores the name between the lookup and the insert.
class LateNameRows final : public repository::SkillRepository {
 public:
  // Shares ownership of the real repository; every call but the name lookup is passed on to it
  // unchanged.
  explicit LateNameRows(std::shared_ptr<repository::SkillRepository> rows) : rows_(std::move(rows)) {}
  Result<void> Create(const Context& ctx, model::Skill& s) override { return rows_->Create(ctx, s); }
  Result<std::optional<model::Skill>> GetByID(const Context& ctx, const std::string& id) override {
    return rows_->GetByID(ctx, id);
  }
  // An empty optional is a successful answer meaning no such row, so Register goes on to the
  // insert and does not stop at an error.
  Result<std::optional<model::Skill>> GetByName(const Context&, const std::string&) override {
    return std::optional<model::Skill>();
  }
  Result<std::vector<model::Skill>> List(const Context& ctx, bool enabledOnly) override {
    return rows_->List(ctx, enabledOnly);
  }
  Result<void> Update(const Context& ctx, model::Skill& s) override { return rows_->Update(ctx, s); }
  Result<void> Delete(const Context& ctx, const std::string& id) override { return rows_->Delete(ctx, id); }
  Result<void> Enable(const Context& ctx, const std::string& id) override { return rows_->Enable(ctx, id); }
  Result<void> Disable(const Context& ctx, const std::string& id) override { return rows_->Disable(ctx, id); }

 private:
  std::shared_ptr<repository::SkillRepository> rows_;
};

TEST(SkillCatalog, ANameStoredBetweenLookupAndInsertIsTakenNotAStoreFailure) {
  orbilune::testing::MigratedDb store;
  ASSERT_TRUE(store.db);
  // With an empty dispatch table the registry starts without skills, so the size checked below
  // counts registrations only.
  auto registry = std::make_shared<SkillSystem>(DispatchTable{}, onThisProcess());
  const SkillCatalog catalog(std::make_shared<LateNameRows>(store.repos.skills), registry);
  const Context ctx = Context::Background();

  // The result has two layers: the outer one fails on a store error, the inner one is empty when
  // the name is taken. Hence both are tested before use.
  auto first = catalog.Register(ctx, {.name = "x"});
  ASSERT_TRUE(first && *first) << (first ? "taken" : first.error().message());
  auto second = catalog.Register(ctx, {.name = "x"});
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_FALSE(*second);
  // Only the first registration reached the registry.
  ASSERT_EQ(registry->List().size(), 1u);
  // The entry in the registry carries the id of the stored row, which ties it to the first call.
  EXPECT_EQ(registry->List()[0]->ID, (*first)->row->ID);
}

}  // namespace
}  // namespace orbilune::service::skill
