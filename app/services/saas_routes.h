#pragma once
// The server routes SaaSService calls, one row each. A method of the
// service is its row plus what it reads the reply as; the table is checked
// against the server's own route list by a test.
//
// A path names its parameters as the server does (":brandId"). The
// ":workspaceId" segment is the current workspace, read when each call
// starts; the others are the call's arguments, in order. Every segment is
// percent-encoded, so an id holding "/" stays one segment.

#include <array>
#include <span>
#include <string_view>

namespace orbilune::app::services {

enum class HttpMethod { Get, Post, Patch };

struct SaaSRoute {
  std::string_view name;  // the SaaSService method that calls it
  HttpMethod method;
  std::string_view path;
  // Waits on a language model: the call gets SaaSOptions::modelCallTimeout.
  // The server ends the model call when the client hangs up, so a time-out
  // leaves nothing half-stored.
  bool modelBacked = false;

  constexpr bool inWorkspace() const { return path.starts_with("/api/saas/workspaces/:workspaceId"); }
};

// Paths are written out whole so a row reads as the server's list does.
inline constexpr auto kSaaSRoutes = [] {
  using enum HttpMethod;
  return std::array{
      // Account.
      SaaSRoute{"login", Post, "/api/saas/auth/login"},
      SaaSRoute{"getCurrentSession", Get, "/api/saas/auth/me"},
      SaaSRoute{"logout", Post, "/api/saas/auth/logout"},
      SaaSRoute{"listWorkspaces", Get, "/api/saas/workspaces"},
      // Brands, content plans and assets.
      SaaSRoute{"listBrands", Get, "/api/saas/workspaces/:workspaceId/brands"},
      SaaSRoute{"createBrand", Post, "/api/saas/workspaces/:workspaceId/brands"},
      SaaSRoute{"updateBrand", Patch, "/api/saas/workspaces/:workspaceId/brands/:brandId"},
      SaaSRoute{"listContentPlans", Get, "/api/saas/workspaces/:workspaceId/content-plans"},
      SaaSRoute{"createContentPlan", Post, "/api/saas/workspaces/:workspaceId/content-plans"},
      SaaSRoute{"updateContentPlan", Patch, "/api/saas/workspaces/:workspaceId/content-plans/:planId"},
      SaaSRoute{"listContentAssets", Get, "/api/saas/workspaces/:workspaceId/content-assets"},
      SaaSRoute{"createContentAsset", Post, "/api/saas/workspaces/:workspaceId/content-assets"},
      SaaSRoute{"updateContentAsset", Patch, "/api/saas/workspaces/:workspaceId/content-assets/:assetId"},
      SaaSRoute{"generateContentAsset", Post, "/api/saas/workspaces/:workspaceId/content-assets/generate", true},
      // Leads, playbooks and their runs.
      SaaSRoute{"listLeads", Get, "/api/saas/workspaces/:workspaceId/leads"},
      SaaSRoute{"createLead", Post, "/api/saas/workspaces/:workspaceId/leads"},
      SaaSRoute{"updateLead", Patch, "/api/saas/workspaces/:workspaceId/leads/:leadId"},
      SaaSRoute{"generateLeadReply", Post, "/api/saas/workspaces/:workspaceId/leads/generate-reply", true},
      SaaSRoute{"listPlaybooks", Get, "/api/saas/workspaces/:workspaceId/playbooks"},
      SaaSRoute{"createPlaybook", Post, "/api/saas/workspaces/:workspaceId/playbooks"},
      SaaSRoute{"updatePlaybook", Patch, "/api/saas/workspaces/:workspaceId/playbooks/:playbookId"},
      SaaSRoute{"listPlaybookRuns", Get, "/api/saas/workspaces/:workspaceId/playbook-runs"},
      SaaSRoute{"createPlaybookRun", Post, "/api/saas/workspaces/:workspaceId/playbook-runs"},
      SaaSRoute{"updatePlaybookRun", Patch, "/api/saas/workspaces/:workspaceId/playbook-runs/:runId"},
      SaaSRoute{"executePlaybook", Post, "/api/saas/workspaces/:workspaceId/playbook-runs/execute", true},
      // Delivery, dashboard, billing and the model gateway.
      SaaSRoute{"bootstrapDelivery", Post, "/api/saas/workspaces/:workspaceId/delivery-bootstrap"},
      SaaSRoute{"getDashboard", Get, "/api/saas/workspaces/:workspaceId/dashboard"},
      SaaSRoute{"getBillingSummary", Get, "/api/saas/workspaces/:workspaceId/billing"},
      SaaSRoute{"getWorkspaceModelBinding", Get, "/api/saas/workspaces/:workspaceId/model-binding"},
      SaaSRoute{"updateWorkspaceModelBinding", Patch, "/api/saas/workspaces/:workspaceId/model-binding"},
      SaaSRoute{"getModelRoutes", Get, "/api/saas/workspaces/:workspaceId/model-routes"},
      // Social operations.
      SaaSRoute{"getSocialOpsSummary", Get, "/api/saas/workspaces/:workspaceId/social-ops/summary"},
      SaaSRoute{"getAIAdvice", Get, "/api/saas/workspaces/:workspaceId/social-ops/ai-advice"},
      SaaSRoute{"getSocialDataDesk", Get, "/api/saas/workspaces/:workspaceId/social-ops/data-desk"},
      SaaSRoute{"generateVideoFactory", Post, "/api/saas/workspaces/:workspaceId/social-ops/video-factory"},
      SaaSRoute{"listTrends", Get, "/api/saas/workspaces/:workspaceId/trends"},
      SaaSRoute{"getTrendDistribution", Get, "/api/saas/workspaces/:workspaceId/trends/distribution"},
      SaaSRoute{"getTrendConsole", Get, "/api/saas/workspaces/:workspaceId/trends/console"},
      SaaSRoute{"refreshTrends", Post, "/api/saas/workspaces/:workspaceId/trends/refresh"},
      SaaSRoute{"generateFromTrend", Post, "/api/saas/workspaces/:workspaceId/trends/:trendId/generate-content",
                true},
      SaaSRoute{"listPublishJobs", Get, "/api/saas/workspaces/:workspaceId/publish-jobs"},
      SaaSRoute{"updatePublishJob", Patch, "/api/saas/workspaces/:workspaceId/publish-jobs/:jobId"},
      SaaSRoute{"submitPublishJob", Post, "/api/saas/workspaces/:workspaceId/publish-jobs/:jobId/submit"},
      SaaSRoute{"recordPublishMetrics", Post, "/api/saas/workspaces/:workspaceId/publish-jobs/:jobId/metrics"},
      SaaSRoute{"listPlatformAccounts", Get, "/api/saas/workspaces/:workspaceId/platform-accounts"},
      SaaSRoute{"listAgentRoles", Get, "/api/saas/workspaces/:workspaceId/agent-roles"},
      SaaSRoute{"createAgentRole", Post, "/api/saas/workspaces/:workspaceId/agent-roles"},
      SaaSRoute{"updateAgentRole", Patch, "/api/saas/workspaces/:workspaceId/agent-roles/:roleId"},
      // Video tasks.
      SaaSRoute{"listVideoTasks", Get, "/api/saas/workspaces/:workspaceId/video-tasks"},
      SaaSRoute{"getVideoTask", Get, "/api/saas/workspaces/:workspaceId/video-tasks/:jobId"},
      SaaSRoute{"reviewVideoTaskStage", Post,
                "/api/saas/workspaces/:workspaceId/video-tasks/:jobId/stages/:stage/review"},
  };
}();

// The row of a method; a name not in the table does not compile.
consteval const SaaSRoute& saasRoute(std::string_view name) {
  for (const SaaSRoute& r : kSaaSRoutes) {
    if (r.name == name) return r;
  }
  throw "no such SaaS route";
}

// The number of ":name" segments a call fills in besides the workspace.
constexpr int pathArgumentCount(const SaaSRoute& route) {
  int n = 0;
  for (size_t i = 0; i < route.path.size(); ++i) {
    if (route.path[i] == ':') ++n;
  }
  return route.inWorkspace() ? n - 1 : n;
}

}  // namespace orbilune::app::services
