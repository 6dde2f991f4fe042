#include "internal/service/workspace/delivery/dashboard_service.h"

#include <string_view>
#include <utility>

#include "internal/model/agent_role.h"
#include "internal/model/brand.h"
#include "internal/model/content_asset.h"
#include "internal/model/content_metric.h"
#include "internal/model/content_plan.h"
#include "internal/model/playbook.h"
#include "internal/model/playbook_run.h"
#include "internal/repository/record_family.h"
#include "internal/service/workspace/model/workspace_runtime.h"
#include "pkg/platform/orm/crud.h"
#include "pkg/platform/utf8.h"

namespace orbilune::service::workspace::delivery {

using orbilune::model::DateTime;
using platform::Context;
using platform::Result;
namespace orm = platform::orm;

namespace {

bool blank(std::string_view s) { return platform::trimSpace(s).empty(); }

// Wraps like the stored integers' own arithmetic instead of overflowing.
int64_t addWrapping(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

template <class T>
int64_t countOf(orm::Db& db, const Context& ctx, const std::string& workspaceID) {
  static const std::string sql =
      "SELECT COUNT(*) FROM " + orm::quoteIdentifier(T::TableName()) + " WHERE workspace_id = ?";
  return orm::countRows(db, ctx, sql, {workspaceID}).value_or(0);
}

}  // namespace

LeadReadiness leadDashboardSummary(const std::vector<orbilune::model::Lead>& leads, const DateTime& now) {
  LeadReadiness r;
  r.Total = static_cast<int64_t>(leads.size());
  for (const orbilune::model::Lead& lead : leads) {
    const bool source = !blank(lead.SourceAssetID);
    const bool contact = !blank(lead.Contact);
    const bool notes = !blank(lead.Notes);
    const bool closed = lead.Status == "won" || lead.Status == "lost";
    const bool followUp = lead.NextFollowUpAt.has_value();
    if (source && contact && notes && (followUp || closed)) ++r.Ready;
    if (!source) ++r.MissingSource;
    if (!contact) ++r.MissingContact;
    if (!notes) ++r.MissingNotes;
    if (!followUp && !closed) ++r.MissingFollowUp;
    if (followUp) {
      if (!closed && lead.NextFollowUpAt->before(now)) ++r.OverdueFollowUp;
      const std::string at = lead.NextFollowUpAt->utc().rfc3339();
      if (r.NextFollowUpAt.empty() || at < r.NextFollowUpAt) r.NextFollowUpAt = at;
    }
    r.ConversionValue = addWrapping(r.ConversionValue, lead.DealValue);
  }
  r.DeliveryReady = r.Total > 0 && r.Ready == r.Total;
  return r;
}

DashboardService::DashboardService(Options options) : options_(std::move(options)) {}

DashboardSummary DashboardService::dashboard(const Context& ctx, const std::string& workspaceID) const {
  orm::Db& db = *options_.db;
  DashboardSummary d;
  d.Brands = countOf<orbilune::model::Brand>(db, ctx, workspaceID);
  d.ContentPlans = countOf<orbilune::model::ContentPlan>(db, ctx, workspaceID);
  d.ContentAssets = countOf<orbilune::model::ContentAsset>(db, ctx, workspaceID);
  d.Leads = countOf<orbilune::model::Lead>(db, ctx, workspaceID);
  d.AgentRoles = countOf<orbilune::model::AgentRole>(db, ctx, workspaceID);
  d.Playbooks = countOf<orbilune::model::Playbook>(db, ctx, workspaceID);
  d.PlaybookRuns = countOf<orbilune::model::PlaybookRun>(db, ctx, workspaceID);
  d.Playbook = {.Total = d.Playbooks, .Runs = d.PlaybookRuns, .DeliveryReady = d.Playbooks > 0 && d.PlaybookRuns > 0};

  auto leads = repository::WorkspaceRecords<orbilune::model::Lead>(options_.db, options_.clock).list(ctx, workspaceID);
  if (leads) {
    d.Lead = leadDashboardSummary(*leads, DateTime::nowUTC(*options_.clock));
  } else {
    d.Lead.ReadError = true;
  }
  d.Connector = connectorDashboardSummary(options_.runtime->SandboxDir());
  return d;
}

Result<ContentAnalytics> DashboardService::contentAnalytics(const Context& ctx, const std::string& workspaceID) const {
  static const std::string sql =
      "SELECT COALESCE(SUM(views), 0), COALESCE(SUM(likes + comments + saves + shares), 0), "
      "COALESCE(SUM(leads), 0) FROM " +
      orm::quoteIdentifier(orbilune::model::ContentMetric::TableName()) + " WHERE workspace_id = ?";
  auto row = options_.db->queryRow(ctx, sql, {workspaceID});
  if (!row) return platform::fail(row.error());
  auto views = orm::decodeInt64((*row)[0]);
  auto engagements = orm::decodeInt64((*row)[1]);
  auto leads = orm::decodeInt64((*row)[2]);
  if (!views) return platform::fail(views.error());
  if (!engagements) return platform::fail(engagements.error());
  if (!leads) return platform::fail(leads.error());
  return analyticsOf(*views, *engagements, *leads);
}

}  // namespace orbilune::service::workspace::delivery
