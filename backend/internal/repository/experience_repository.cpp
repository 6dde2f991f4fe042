#include "internal/repository/experience_repository.h"

#include "internal/repository/record_mappers.h"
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
  explicit SqliteExperienceRepository(std::shared_ptr<platform::orm::Db> db) : db_(std::move(db)) {}

  Result<void> Create(const Context& ctx, ExperienceItem& item) override {
    if (item.ID.empty()) item.ID = platform::newUUIDv4();
    item.CreatedAt = item.LastUpdated = experienceNow();
    return ExperienceItem::mapper().insertWithDefaults(*db_, ctx, item);
  }

  Result<std::optional<ExperienceItem>> GetByID(const Context& ctx, const std::string& id) override {
    return optionalRecord(ExperienceItem::mapper().findOne(*db_, ctx, "WHERE id = ?", {id}));
  }

  Result<std::vector<ExperienceItem>> ListByType(const Context& ctx, const std::string& itemType,
                                                 int limit) override {
    if (itemType.empty()) {
      return ExperienceItem::mapper().findMany(
          *db_, ctx, "ORDER BY frequency DESC, last_updated DESC LIMIT ?", {limit});
    }
    return ExperienceItem::mapper().findMany(
        *db_, ctx, "WHERE type = ? ORDER BY frequency DESC, last_updated DESC LIMIT ?",
        {itemType, limit});
  }

  Result<std::vector<ExperienceItem>> Search(const Context& ctx, const std::string& query,
                                             int limit) override {
    if (query.empty()) return std::vector<ExperienceItem>{};
    return ExperienceItem::mapper().findMany(
        *db_, ctx, "WHERE content LIKE ? ESCAPE '\\' ORDER BY frequency DESC LIMIT ?",
        {containsPattern(query), limit});
  }

  Result<void> Update(const Context& ctx, ExperienceItem& item) override {
    item.LastUpdated = experienceNow();
    return saveRecord(*db_, ctx, ExperienceItem::mapper(), item, item.ID);
  }

  Result<void> IncrementFrequency(const Context& ctx, const std::string& id) override {
    auto r = db_->exec(
        ctx, "UPDATE experience_items SET frequency = frequency + 1, last_updated = ? WHERE id = ?",
        {experienceNow(), id});
    if (!r) return platform::fail(r.error());
    return {};
  }

  Result<void> Delete(const Context& ctx, const std::string& id) override {
    if (auto r = ExperienceItem::mapper().remove(*db_, ctx, {id}); !r) {
      return platform::fail(r.error());
    }
    return {};
  }

  Result<void> CreateSummary(const Context& ctx, ExperienceSummary& summary) override {
    if (summary.ID.empty()) summary.ID = platform::newUUIDv4();
    summary.CreatedAt = experienceNow();
    return ExperienceSummary::mapper().insertWithDefaults(*db_, ctx, summary);
  }

  Result<std::optional<ExperienceSummary>> GetSummaryByDate(const Context& ctx,
                                                            const std::string& date) override {
    return optionalRecord(
        ExperienceSummary::mapper().findOne(*db_, ctx, "WHERE date = ?", {date}));
  }

  Result<std::vector<ExperienceSummary>> ListSummaries(const Context& ctx, int limit) override {
    return ExperienceSummary::mapper().findMany(*db_, ctx, "ORDER BY date DESC LIMIT ?", {limit});
  }

 private:
  std::shared_ptr<platform::orm::Db> db_;
};

}  // namespace

std::shared_ptr<ExperienceRepository> NewExperienceRepository(
    std::shared_ptr<platform::orm::Db> db) {
  return std::make_shared<SqliteExperienceRepository>(std::move(db));
}

}  // namespace orbilune::repository
