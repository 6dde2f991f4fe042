/*
 * Builds the dashboard from separate reads: seven record counts, the full list of leads and the
 * connector evidence in the sandbox directory. Each read falls back on its own, so one failure
 * does not hide the others. The lead figures come from a single pass over the list against one
 * fixed time. The content totals take a separate path that does return its error.
 */
#include "internal/service/workspace/delivery/dashboard_service.h"

#include <string_view>
#include <utility>

#include "internal/repository/dashboard_repository.h"
#include "internal/repository/record_family.h"
#include "internal/service/workspace/model/workspace_runtime.h"
#include "pkg/platform/utf8.h"

namespace orbilune::service::workspace::delivery {

using orbilune::model::DateTime;
using platform::Context;
using platform::Result;

namespace {

bool isBlank(std::string_view s) { return platform::trimSpace(s).empty(); }

// Wraps like the stored integers' own arithmetic instead of overflowing.
int64_t addWrapping(int64_t a, int64_t b) {
  // Signed overflow is undefined in C++, so the sum is taken unsigned: the largest int64_t plus 1
  // comes back as the smallest.
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

}  // namespace

LeadReadiness leadDashboardSummary(const std::vector<orbilune::model::Lead>& leads, const DateTime& now) {
  LeadReadiness r;
  r.Total = static_cast<int64_t>(leads.size());
  for (const orbilune::model::Lead& lead : leads) {
    const bool source = !isBlank(lead.SourceAssetID);
    const bool contact = !isBlank(lead.Contact);
    const bool notes = !isBlank(lead.Notes);
    const bool closed = lead.Status == "won" || lead.Status == "lost";
    const bool followUp = lead.NextFollowUpAt.has_value();
    if (source && contact && notes && (followUp || closed)) ++r.Ready;
    if (!source) ++r.MissingSource;
    if (!contact) ++r.MissingContact;
    if (!notes) ++r.MissingNotes;
    // A closed lead needs no follow-up, so a "won" lead without one is not counted here and can
    // still be ready.
    if (!followUp && !closed) ++r.MissingFollowUp;
    if (followUp) {
      // The comparison is strict: a follow-up due exactly now is not yet overdue.
      if (!closed && lead.NextFollowUpAt->before(now)) ++r.OverdueFollowUp;
      // Text order matches time order because every value is in UTC and in the same layout:
      // "2024-01-09T08:00:00Z" sorts before "2024-01-10T07:00:00Z". Without utc(), differing
      // offsets would break this.
      const std::string at = lead.NextFollowUpAt->utc().rfc3339();
      if (r.NextFollowUpAt.empty() || at < r.NextFollowUpAt) r.NextFollowUpAt = at;
    }
    r.ConversionValue = addWrapping(r.ConversionValue, lead.DealValue);
  }
  // Without the first test an empty workspace would pass as ready, since 0 equals 0.
  r.DeliveryReady = r.Total > 0 && r.Ready == r.Total;
  return r;
}

DashboardService::DashboardService(Options options) : options_(std::move(options)) {}

DashboardSummary DashboardService::dashboard(const Context& ctx, const std::string& workspaceID) const {
  using repository::DashboardCount;
  auto count = [&](DashboardCount what) -> int64_t {
    return options_.counts->Count(ctx, workspaceID, what).value_or(0);
  };
  DashboardSummary d;
  d.Brands = count(DashboardCount::Brands);
  d.ContentPlans = count(DashboardCount::ContentPlans);
  d.ContentAssets = count(DashboardCount::ContentAssets);
  d.Leads = count(DashboardCount::Leads);
  d.AgentRoles = count(DashboardCount::AgentRoles);
  d.Playbooks = count(DashboardCount::Playbooks);
  d.PlaybookRuns = count(DashboardCount::PlaybookRuns);
  // Uses the counts above, so a failed count, read as 0, also makes this false.
  d.Playbook = {.Total = d.Playbooks, .Runs = d.PlaybookRuns, .DeliveryReady = d.Playbooks > 0 && d.PlaybookRuns > 0};

  auto leads = options_.records->of<orbilune::model::Lead>().list(ctx, workspaceID);
  if (leads) {
    d.Lead = leadDashboardSummary(*leads, DateTime::nowUTC(*options_.clock));
  } else {
    // Tells a failed read apart from a workspace that has no leads; both show zeros.
    d.Lead.ReadError = true;
  }
  d.Connector = connectorDashboardSummary(options_.runtime->SandboxDir());
  return d;
}

Result<ContentAnalytics> DashboardService::contentAnalytics(const Context& ctx, const std::string& workspaceID) const {
  auto totals = options_.counts->MetricTotals(ctx, workspaceID);
  if (!totals) return platform::fail(totals.error());
  return analyticsOf(totals->views, totals->engagements, totals->leads);
}

}  // namespace orbilune::service::workspace::delivery
