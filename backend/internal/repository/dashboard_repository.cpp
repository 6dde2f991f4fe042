/*
 * Computes dashboard figures with aggregate queries, so no records are loaded to be counted. Count
 * picks a model type from the enum and the template turns that type into a COUNT over its table;
 * MetricTotals gets its three sums in a single row. Both filter by a bound workspace id and keep
 * their SQL text in function statics, built on first use.
 */
#include "internal/repository/dashboard_repository.h"

#include <utility>

#include "internal/model/agent_role.h"
#include "internal/model/brand.h"
#include "internal/model/content_asset.h"
#include "internal/model/content_metric.h"
#include "internal/model/content_plan.h"
#include "internal/model/lead.h"
#include "internal/model/playbook.h"
#include "internal/model/playbook_run.h"
#include "pkg/platform/orm/crud.h"

namespace orbilune::repository {
namespace {

using platform::Context;
using platform::Result;
namespace orm = platform::orm;

// T needs a static TableName(), and its table a workspace_id column.
template <class T>
Result<int64_t> countOf(orm::Db& db, const Context& ctx, const std::string& workspaceID) {
  // Each T has its own instantiation and so its own static string. A table name can't be a bound
  // parameter, hence the quoted identifier in the text.
  static const std::string sql =
      "SELECT COUNT(*) FROM " + orm::quoteIdentifier(T::TableName()) + " WHERE workspace_id = ?";
  return orm::countRows(db, ctx, sql, {workspaceID});
}

class SqliteDashboardRepository final : public DashboardRepository {
 public:
  explicit SqliteDashboardRepository(std::shared_ptr<orm::Db> db) : db_(std::move(db)) {}

  Result<int64_t> Count(const Context& ctx, const std::string& workspaceID, DashboardCount what) override {
    // A new DashboardCount value needs a case here. There is no default label, so a compiler that
    // checks enum switches can point out a missing one.
    switch (what) {
      case DashboardCount::Brands:
        return countOf<model::Brand>(*db_, ctx, workspaceID);
      case DashboardCount::ContentPlans:
        return countOf<model::ContentPlan>(*db_, ctx, workspaceID);
      case DashboardCount::ContentAssets:
        return countOf<model::ContentAsset>(*db_, ctx, workspaceID);
      case DashboardCount::Leads:
        return countOf<model::Lead>(*db_, ctx, workspaceID);
      case DashboardCount::AgentRoles:
        return countOf<model::AgentRole>(*db_, ctx, workspaceID);
      case DashboardCount::Playbooks:
        return countOf<model::Playbook>(*db_, ctx, workspaceID);
      case DashboardCount::PlaybookRuns:
        return countOf<model::PlaybookRun>(*db_, ctx, workspaceID);
    }
    // Reached just for a value outside the cases above; it fails rather than reporting a count of
    // 0.
    return platform::fail(platform::Error("dashboard count: unknown family"));
  }

  Result<ContentMetricTotals> MetricTotals(const Context& ctx, const std::string& workspaceID) override {
    // SUM over no rows gives NULL, which COALESCE turns into 0 so that decoding gets a number. An
    // aggregate without GROUP BY yields one row even then, so queryRow has a row to read. A metric
    // with 2 likes, 1 comment, 0 saves and 3 shares adds 6 to the engagements.
    static const std::string sql =
        "SELECT COALESCE(SUM(views), 0), COALESCE(SUM(likes + comments + saves + shares), 0), "
        "COALESCE(SUM(leads), 0) FROM " +
        orm::quoteIdentifier(model::ContentMetric::TableName()) + " WHERE workspace_id = ?";
    auto row = db_->queryRow(ctx, sql, {workspaceID});
    if (!row) return platform::fail(row.error());
    // The indexes follow the select list: views, engagements, leads.
    auto views = orm::decodeInt64((*row)[0]);
    auto engagements = orm::decodeInt64((*row)[1]);
    auto leads = orm::decodeInt64((*row)[2]);
    if (!views) return platform::fail(views.error());
    if (!engagements) return platform::fail(engagements.error());
    if (!leads) return platform::fail(leads.error());
    return ContentMetricTotals{.views = *views, .engagements = *engagements, .leads = *leads};
  }

 private:
  std::shared_ptr<orm::Db> db_;
};

}  // namespace

std::shared_ptr<DashboardRepository> NewDashboardRepository(std::shared_ptr<orm::Db> db) {
  return std::make_shared<SqliteDashboardRepository>(std::move(db));
}

}  // namespace orbilune::repository
