#pragma once
// The workspace's read-only summaries: the delivery dashboard (record
// counts, playbook and lead readiness, and the export evidence the desktop
// app left under the sandbox directory) and the totals of its content
// metrics. The dashboard never fails: what cannot be read shows as empty,
// zero or false.

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "internal/model/datetime.h"
#include "internal/model/lead.h"
#include "internal/service/workspace/delivery/connector_evidence.h"
#include "internal/service/workspace/delivery/content_metrics.h"
#include "pkg/platform/clock.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/json/field.h"

namespace orbilune::repository {
class DashboardRepository;
class RecordStores;
}  // namespace orbilune::repository

namespace orbilune::service::workspace::model {
class WorkspaceRuntime;
}

namespace orbilune::service::workspace::delivery {

struct PlaybookReadiness {
  int64_t Total = 0;
  int64_t Runs = 0;
  bool DeliveryReady = false;  // at least one playbook and one run

  static constexpr auto fields() {
    namespace json = platform::json;
    using P = PlaybookReadiness;
    return std::tuple{json::field("total", &P::Total), json::field("runs", &P::Runs),
                      json::field("delivery_ready", &P::DeliveryReady)};
  }
};

struct LeadReadiness {
  int64_t Total = 0;
  int64_t Ready = 0;
  int64_t MissingSource = 0;
  int64_t MissingContact = 0;
  int64_t MissingNotes = 0;
  int64_t MissingFollowUp = 0;
  int64_t OverdueFollowUp = 0;
  std::string NextFollowUpAt;  // RFC 3339 in UTC, whole seconds; "" when none
  int64_t ConversionValue = 0;
  bool DeliveryReady = false;
  bool ReadError = false;

  static constexpr auto fields() {
    namespace json = platform::json;
    using L = LeadReadiness;
    return std::tuple{json::field("total", &L::Total),
                      json::field("ready", &L::Ready),
                      json::field("missing_source", &L::MissingSource),
                      json::field("missing_contact", &L::MissingContact),
                      json::field("missing_notes", &L::MissingNotes),
                      json::field("missing_follow_up", &L::MissingFollowUp),
                      json::field("overdue_follow_up", &L::OverdueFollowUp),
                      json::field("next_follow_up_at", &L::NextFollowUpAt),
                      json::field("conversion_value", &L::ConversionValue),
                      json::field("delivery_ready", &L::DeliveryReady),
                      json::field("read_error", &L::ReadError)};
  }
};

// The lead summary of these leads at now. A lead is ready with a source,
// a contact and notes (none blank) and either a follow-up time or a closed
// status ("won" or "lost", exactly); a past follow-up is overdue unless the
// lead is closed. The next follow-up is the earliest of every lead's,
// closed ones included.
LeadReadiness leadDashboardSummary(const std::vector<orbilune::model::Lead>& leads,
                                   const orbilune::model::DateTime& now);

struct DashboardSummary {
  int64_t Brands = 0;
  int64_t ContentPlans = 0;
  int64_t ContentAssets = 0;
  int64_t Leads = 0;
  int64_t AgentRoles = 0;
  int64_t Playbooks = 0;
  int64_t PlaybookRuns = 0;
  PlaybookReadiness Playbook;
  LeadReadiness Lead;
  ConnectorSummary Connector;

  static constexpr auto fields() {
    namespace json = platform::json;
    using D = DashboardSummary;
    return std::tuple{json::field("brands", &D::Brands),
                      json::field("content_plans", &D::ContentPlans),
                      json::field("content_assets", &D::ContentAssets),
                      json::field("leads", &D::Leads),
                      json::field("agent_roles", &D::AgentRoles),
                      json::field("playbooks", &D::Playbooks),
                      json::field("playbook_runs", &D::PlaybookRuns),
                      json::field("playbook_readiness", &D::Playbook),
                      json::field("lead_readiness", &D::Lead),
                      json::field("connector", &D::Connector)};
  }
};

class DashboardService {
 public:
  struct Options {
    std::shared_ptr<repository::DashboardRepository> counts;
    std::shared_ptr<const repository::RecordStores> records;  // the leads
    // Its sandbox directory follows the settings' change hook.
    std::shared_ptr<const workspace::model::WorkspaceRuntime> runtime;
    std::shared_ptr<const platform::WallClock> clock;
  };
  explicit DashboardService(Options options);

  // A count that fails reads 0; a failed lead read gives the zero lead
  // summary with read_error set.
  DashboardSummary dashboard(const platform::Context& ctx, const std::string& workspaceID) const;

  // The totals over every reading of the workspace; the query's error.
  platform::Result<ContentAnalytics> contentAnalytics(const platform::Context& ctx,
                                                      const std::string& workspaceID) const;

 private:
  Options options_;
};

}  // namespace orbilune::service::workspace::delivery
