/*
 * Appends usage events and totals their quantities per type for one workspace and period. Inserts
 * go through the Crud object, while the totals are a hand-written grouped query on the same
 * database handle, whose rows are decoded into a map.
 */
#include "internal/repository/usage_event_repository.h"

#include "pkg/platform/orm/crud.h"

namespace orbilune::repository {
namespace {

using model::UsageEvent;
using platform::Context;
using platform::Result;
namespace orm = platform::orm;

class SqliteUsageEventRepository final : public UsageEventRepository {
 public:
  explicit SqliteUsageEventRepository(std::shared_ptr<orm::Db> db) : crud_(std::move(db)) {}

  Result<void> Create(const Context& ctx, UsageEvent& event) override { return crud_.createWithDefaults(ctx, event); }

  Result<std::map<std::string, int64_t>> QuantitiesByType(const Context& ctx, const std::string& workspaceID,
                                                          const model::DateTime& from,
                                                          const model::DateTime& to) override {
    // The lower bound is inclusive and the upper one exclusive, so adjoining periods that share a
    // bound count an event once.
    auto rows = crud_.db().query(ctx,
                                 "SELECT event_type, SUM(quantity) FROM usage_events "
                                 "WHERE workspace_id = ? AND created_at >= ? AND created_at < ? GROUP BY event_type",
                                 {workspaceID, from.Value(), to.Value()});
    if (!rows) return platform::fail(rows.error());
    std::map<std::string, int64_t> sums;
    // Without matching events GROUP BY gives no rows, and the map stays empty: a type without
    // events is absent, not 0.
    for (const orm::Row& row : *rows) {
      auto n = orm::decodeInt64(row[1]);
      // One sum that does not decode fails the whole call, so no partial totals are returned.
      if (!n) return platform::fail(n.error());
      sums[row[0].bytes()] = *n;
    }
    return sums;
  }

 private:
  orm::Crud<UsageEvent> crud_;
};

}  // namespace

std::shared_ptr<UsageEventRepository> NewUsageEventRepository(std::shared_ptr<orm::Db> db) {
  return std::make_shared<SqliteUsageEventRepository>(std::move(db));
}

}  // namespace orbilune::repository
