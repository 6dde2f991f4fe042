/*
 * Reads and writes trend rows in SQLite through one Crud object, which holds the shared database
 * handle. List turns the filters that are set into SQL text with bound values, runs it and
 * converts the times to UTC. The two single-row reads go through the mapper instead and turn a
 * missing row into an empty optional. The factory at the end is the only way to the class, which
 * stays private to this translation unit.
 */
#include "internal/repository/trend_item_repository.h"

#include <cstddef>
#include <utility>

#include "internal/model/utc_times.h"
#include "pkg/platform/orm/crud.h"

namespace orbilune::repository {
namespace {

using model::TrendItem;
using platform::Context;
using platform::Result;
namespace orm = platform::orm;

class SqliteTrendItemRepository final : public TrendItemRepository {
 public:
  explicit SqliteTrendItemRepository(std::shared_ptr<orm::Db> db) : crud_(std::move(db)) {}

  Result<std::vector<TrendItem>> List(const Context& ctx, const std::string& workspaceID,
                                      const TrendItemQuery& query) override {
    // Placeholders are matched by position, so each condition appends its text and its value
    // together. With only a category and a limit, the tail has three marks and params holds
    // workspace, category, limit.
    std::string tail = "WHERE workspace_id = ?";
    orm::Params params{workspaceID};
    if (query.capturedSince) {
      tail += " AND captured_at >= ?";
      params.emplace_back(query.capturedSince->Value());
    }
    // The check matters: SQLite accepts an empty IN list, but it matches no row.
    if (!query.platforms.empty()) {
      tail += " AND platform IN (";
      for (std::size_t i = 0; i < query.platforms.size(); ++i) {
        // One mark per platform, with a comma before all but the first: two platforms give "IN
        // (?,?)".
        tail += i ? ",?" : "?";
        params.emplace_back(query.platforms[i]);
      }
      tail += ')';
    }
    if (!query.category.empty()) {
      tail += " AND category = ?";
      params.emplace_back(query.category);
    }
    if (!query.status.empty()) {
      tail += " AND status = ?";
      params.emplace_back(query.status);
    }
    // SQL wants the order after the last condition and the limit after the order, so new filters
    // belong above this line.
    tail += " ORDER BY heat_score DESC, captured_at DESC";
    // A limit of 0 is present and so is bound, which gives no rows; only an absent one leaves the
    // clause out.
    if (query.limit) {
      tail += " LIMIT ?";
      params.emplace_back(*query.limit);
    }
    auto rows = crud_.list(ctx, tail, params);
    if (!rows) return platform::fail(rows.error());
    return model::inUTC(std::move(*rows));
  }

  Result<std::optional<TrendItem>> Find(const Context& ctx, const std::string& workspaceID,
                                        const std::string& id) override {
    return orm::optionalRecord(
        crud_.mapper().findOne(crud_.db(), ctx, "WHERE workspace_id = ? AND id = ?", {workspaceID, id}));
  }

  Result<std::optional<TrendItem>> FindLatest(const Context& ctx, const std::string& workspaceID,
                                              const std::string& platform, const std::string& keyword) override {
    // The descending order puts the newest capture first, which is the row findOne is to answer.
    return orm::optionalRecord(crud_.mapper().findOne(
        crud_.db(), ctx, "WHERE workspace_id = ? AND platform = ? AND keyword = ? ORDER BY captured_at DESC",
        {workspaceID, platform, keyword}));
  }

  Result<void> Create(const Context& ctx, TrendItem& trend) override { return crud_.createWithDefaults(ctx, trend); }

  Result<void> Save(const Context& ctx, const TrendItem& trend) override { return crud_.upsert(ctx, trend); }

 private:
  orm::Crud<TrendItem> crud_;
};

}  // namespace

std::shared_ptr<TrendItemRepository> NewTrendItemRepository(std::shared_ptr<orm::Db> db) {
  return std::make_shared<SqliteTrendItemRepository>(std::move(db));
}

}  // namespace orbilune::repository
