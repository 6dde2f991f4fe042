/*
 * Stores experience entries through a Crud object and stamps their times from an injected clock,
 * so callers don't set them. Create and Update write the id or times into the caller's entry
 * before storing it, and those changes stay even if the write then fails. List builds its
 * condition from whichever filters are given.
 */
#include "internal/repository/experience_lib_repository.h"

#include "pkg/platform/orm/crud.h"
#include "pkg/platform/text.h"

namespace orbilune::repository {
namespace {

using platform::Context;
using platform::Result;

class SqliteExperienceLibRepository final : public ExperienceLibRepository {
 public:
  SqliteExperienceLibRepository(std::shared_ptr<platform::orm::Db> db, std::shared_ptr<const platform::WallClock> clock)
      : entries_(std::move(db)), clock_(std::move(clock)) {}

  Result<void> Create(const Context& ctx, ExperienceLib& entry) override {
    // An id set by the caller is kept; just an empty one gets a new UUID.
    if (entry.ID.empty()) entry.ID = platform::newUUIDv4();
    // One clock reading serves both fields, so a new entry has equal times.
    entry.CreatedAt = entry.UpdatedAt = model::DateTime::nowUTC(*clock_);
    return entries_.create(ctx, entry);
  }

  Result<std::optional<ExperienceLib>> GetByID(const Context& ctx, const std::string& id) override {
    return entries_.getByID(ctx, id);
  }

  Result<std::vector<ExperienceLib>> List(const Context& ctx, const std::string& category,
                                          std::optional<bool> verified) override {
    std::string where;
    platform::orm::Params params;
    if (!category.empty()) {
      where = "WHERE category = ?";
      params.emplace_back(category);
    }
    // Tests whether a value is present, not what it is: false lists the unverified entries, while
    // an empty optional lists both kinds.
    if (verified) {
      where += where.empty() ? "WHERE verified = ?" : " AND verified = ?";
      params.emplace_back(*verified);
    }
    // With no filter the tail is just the ORDER BY. With both it is "WHERE category = ? AND
    // verified = ? ORDER BY created_at DESC", its parameters in that order.
    return entries_.list(ctx, where + (where.empty() ? "" : " ") + "ORDER BY created_at DESC", params);
  }

  Result<void> Update(const Context& ctx, ExperienceLib& entry) override {
    entry.UpdatedAt = model::DateTime::nowUTC(*clock_);
    // created_at is named as the column to keep, so the stored creation time doesn't depend on
    // what the caller's entry holds.
    return entries_.upsertKeeping(ctx, entry, {"created_at"});
  }

  Result<void> Delete(const Context& ctx, const std::string& id) override { return entries_.remove(ctx, id); }

 private:
  platform::orm::Crud<ExperienceLib> entries_;
  std::shared_ptr<const platform::WallClock> clock_;
};

}  // namespace

std::shared_ptr<ExperienceLibRepository> NewExperienceLibRepository(std::shared_ptr<platform::orm::Db> db,
                                                                    std::shared_ptr<const platform::WallClock> clock) {
  return std::make_shared<SqliteExperienceLibRepository>(std::move(db), std::move(clock));
}

}  // namespace orbilune::repository
