/*
 * Keeps task templates in the database through a generic record store and adds IDs and time stamps
 * on the way in. Create and Update change the caller's record in place before the store is called,
 * so the caller sees the new values whether or not the write succeeds. Reads and deletes go
 * straight to the store, with order and filter given as SQL text.
 */
#include "internal/repository/task_template_repository.h"

#include "pkg/platform/orm/crud.h"
#include "pkg/platform/text.h"

namespace orbilune::repository {
namespace {

using platform::Context;
using platform::Result;

class SqliteTaskTemplateRepository final : public TaskTemplateRepository {
 public:
  SqliteTaskTemplateRepository(std::shared_ptr<platform::orm::Db> db, std::shared_ptr<const platform::WallClock> clock)
      : templates_(std::move(db)), clock_(std::move(clock)) {}

  Result<void> Create(const Context& ctx, TaskTemplate& tmpl) override {
    if (tmpl.ID.empty()) tmpl.ID = platform::newUUIDv4();
    tmpl.CreatedAt = model::DateTime::nowUTC(*clock_);
    tmpl.UpdatedAt = model::DateTime::nowUTC(*clock_);
    return templates_.create(ctx, tmpl);
  }

  Result<std::optional<TaskTemplate>> GetByID(const Context& ctx, const std::string& id) override {
    return templates_.getByID(ctx, id);
  }

  Result<std::vector<TaskTemplate>> List(const Context& ctx) override {
    return templates_.list(ctx, "ORDER BY is_built_in DESC, created_at DESC");
  }

  Result<std::vector<TaskTemplate>> ListByType(const Context& ctx, const std::string& type) override {
    // The type is bound to the placeholder and never joined into the SQL text, so quotes in it
    // remain data.
    return templates_.list(ctx, "WHERE type = ? ORDER BY is_built_in DESC, created_at DESC", {type});
  }

  Result<void> Update(const Context& ctx, TaskTemplate& tmpl) override {
    tmpl.UpdatedAt = model::DateTime::nowUTC(*clock_);
    // Keeping created_at means a record assembled without its creation time cannot wipe the stored
    // one.
    return templates_.upsertKeeping(ctx, tmpl, {"created_at"});
  }

  Result<void> Delete(const Context& ctx, const std::string& id) override { return templates_.remove(ctx, id); }

 private:
  platform::orm::Crud<TaskTemplate> templates_;
  std::shared_ptr<const platform::WallClock> clock_;
};

}  // namespace

std::shared_ptr<TaskTemplateRepository> NewTaskTemplateRepository(std::shared_ptr<platform::orm::Db> db,
                                                                  std::shared_ptr<const platform::WallClock> clock) {
  return std::make_shared<SqliteTaskTemplateRepository>(std::move(db), std::move(clock));
}

}  // namespace orbilune::repository
