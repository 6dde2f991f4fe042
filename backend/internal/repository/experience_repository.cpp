/*
 * Stores experience items and their summaries in SQLite through two Crud members that share one
 * database handle. The create methods give a record without an ID a new one and stamp it from the
 * injected clock before the insert, so the caller's object carries the same values as the row.
 * Reads hand the mapper the tail of a SELECT with its values bound as parameters. Callers reach
 * the class through the factory at the end, as the abstract interface.
 */
#include "internal/repository/experience_repository.h"

#include "pkg/platform/orm/crud.h"
#include "internal/repository/stamps.h"
#include "pkg/platform/text.h"

namespace orbilune::repository {
namespace {

using model::ExperienceItem;
using model::ExperienceSummary;
using platform::Context;
using platform::Result;

// The query as a LIKE pattern that matches it literally under ESCAPE '\'.
std::string containsPattern(const std::string& query) {
  // The query 50%_a becomes %50\%\_a%, where the outer percent signs match any surrounding text
  // and the escaped characters match themselves. The backslash needs escaping too, or one in the
  // query would act on the character after it.
  std::string out = "%";
  for (char c : query) {
    if (c == '\\' || c == '%' || c == '_') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('%');
  return out;
}

class SqliteExperienceRepository final : public ExperienceRepository {
 public:
  // db is copied into both members; moving it into the first would leave the second with a null
  // handle.
  SqliteExperienceRepository(std::shared_ptr<platform::orm::Db> db, std::shared_ptr<const platform::WallClock> clock)
      : items_(db), summaries_(db), clock_(std::move(clock)) {}

  Result<void> Create(const Context& ctx, ExperienceItem& item) override {
    if (item.ID.empty()) item.ID = platform::newUUIDv4();
    item.CreatedAt = item.LastUpdated = experienceNow(*clock_);
    return items_.createWithDefaults(ctx, item);
  }

  Result<std::optional<ExperienceItem>> GetByID(const Context& ctx, const std::string& id) override {
    return items_.getByID(ctx, id);
  }

  Result<std::vector<ExperienceItem>> ListByType(const Context& ctx, const std::string& itemType,
                                                 int limit) override {
    if (itemType.empty()) {
      // The stamps are fixed-width texts, so ordering them as text orders them by time, which
      // settles ties of equal frequency.
      return items_.list(ctx, "ORDER BY frequency DESC, last_updated DESC LIMIT ?", {limit});
    }
    return items_.list(ctx, "WHERE type = ? ORDER BY frequency DESC, last_updated DESC LIMIT ?",
                       {itemType, limit});
  }

  Result<std::vector<ExperienceItem>> Search(const Context& ctx, const std::string& query,
                                             int limit) override {
    // An empty query would otherwise become the pattern %% and match every text.
    if (query.empty()) return std::vector<ExperienceItem>{};
    return items_.list(ctx, "WHERE content LIKE ? ESCAPE '\\' ORDER BY frequency DESC LIMIT ?",
                       {containsPattern(query), limit});
  }

  Result<void> Update(const Context& ctx, ExperienceItem& item) override {
    item.LastUpdated = experienceNow(*clock_);
    return items_.upsert(ctx, item);
  }

  // The database does the addition in one statement, so concurrent calls lose no count, as a read
  // followed by a write could. An id without a row changes nothing and still succeeds.
  Result<void> IncrementFrequency(const Context& ctx, const std::string& id) override {
    auto r = items_.db().exec(
        ctx, "UPDATE experience_items SET frequency = frequency + 1, last_updated = ? WHERE id = ?",
        {experienceNow(*clock_), id});
    if (!r) return platform::fail(r.error());
    return {};
  }

  Result<void> Delete(const Context& ctx, const std::string& id) override {
    return items_.remove(ctx, id);
  }

  Result<void> CreateSummary(const Context& ctx, ExperienceSummary& summary) override {
    if (summary.ID.empty()) summary.ID = platform::newUUIDv4();
    summary.CreatedAt = experienceNow(*clock_);
    return summaries_.createWithDefaults(ctx, summary);
  }

  Result<std::optional<ExperienceSummary>> GetSummaryByDate(const Context& ctx,
                                                            const std::string& date) override {
    // findOne reports a missing row as an error; optionalRecord turns that into an empty optional,
    // so a date without a summary is not a failure.
    return platform::orm::optionalRecord(
        summaries_.mapper().findOne(summaries_.db(), ctx, "WHERE date = ?", {date}));
  }

  Result<std::vector<ExperienceSummary>> ListSummaries(const Context& ctx, int limit) override {
    return summaries_.list(ctx, "ORDER BY date DESC LIMIT ?", {limit});
  }

 private:
  platform::orm::Crud<ExperienceItem> items_;
  platform::orm::Crud<ExperienceSummary> summaries_;
  std::shared_ptr<const platform::WallClock> clock_;
};

}  // namespace

std::shared_ptr<ExperienceRepository> NewExperienceRepository(std::shared_ptr<platform::orm::Db> db,
                                                              std::shared_ptr<const platform::WallClock> clock) {
  return std::make_shared<SqliteExperienceRepository>(std::move(db), std::move(clock));
}

}  // namespace orbilune::repository
