#pragma once
// The typed client of the account and workspace routes. It keeps no state:
// the current workspace is read from the sign-in state when each call
// starts, so a workspace switch applies to calls started after it, and a
// workspace call without a workspace fails before any request.

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include "app/core/json.h"
#include "app/core/pending.h"
#include "app/models/brand_item.h"
#include "app/models/content_asset_item.h"
#include "app/models/content_plan_item.h"
#include "app/models/json_read.h"
#include "app/models/lead_item.h"
#include "app/models/saas_session.h"
#include "app/services/api_service.h"
#include "app/services/auth_notifier.h"

namespace orbilune::app::services {

struct LoginPayload {
  QString email;
  QString password;
};

struct PlaybookItem {
  QString id;
  QString name;
  QString scenario;
  QString steps;
  QString status = QStringLiteral("active");

  static models::Read<PlaybookItem> fromJson(const core::Json& json);
  bool operator==(const PlaybookItem&) const = default;
};

struct PlaybookRunItem {
  QString id;
  QString playbookId;
  QString operatorName;  // JSON key "operator"
  QString input;
  QString output;
  QString review;
  QString status = QStringLiteral("completed");
  std::optional<QDateTime> startedAt;
  std::optional<QDateTime> completedAt;

  static models::Read<PlaybookRunItem> fromJson(const core::Json& json);
  bool operator==(const PlaybookRunItem&) const = default;
};

// Each member the JSON object of its key; an empty object when absent.
struct BillingSummary {
  core::Json subscription = core::Json::object();
  core::Json usage = core::Json::object();
  core::Json limits = core::Json::object();

  static models::Read<BillingSummary> fromJson(const core::Json& json);
};

struct GeneratedLeadReply {
  QString reply;
  std::optional<models::LeadItem> lead;

  static models::Read<GeneratedLeadReply> fromJson(const core::Json& json);
};

struct DeliveryBootstrapResult {
  models::BrandItem brand;
  models::ContentPlanItem plan;
  PlaybookItem playbook;
  std::optional<models::ContentAssetItem> asset;
  std::optional<PlaybookRunItem> playbookRun;
  std::optional<models::LeadItem> lead;

  static models::Read<DeliveryBootstrapResult> fromJson(const core::Json& json);
};

// Why an operation failed: the HTTP client's error unchanged, no current
// workspace, or a reply of an unexpected shape.
struct SaaSError {
  enum class Kind { Request, NoWorkspace, Type };
  Kind kind = Kind::Request;
  ApiError request;  // for Request
  QString message;   // for NoWorkspace and Type

  QString text() const { return kind == Kind::Request ? request.text() : message; }
};

// The text of the error of a workspace call without a workspace.
QString noWorkspaceText();

template <class T>
using SaaSCall = core::Pending<T, SaaSError>;
using Nothing = std::monostate;

// Dates go out as UTC with milliseconds ("2026-01-02T08:00:00.000Z"), or
// as null when not given.
core::Json dateJson(const std::optional<QDateTime>& date);

struct LeadInput {
  QString brandId;        // create only
  QString sourceAssetId;  // create only
  QString channel;        // create only
  QString nickname;
  QString intentLevel;
  QString status;
  QString dealStage;
  int64_t dealValue = 0;
  QString offer;
  QString lostReason;
  QString contact;
  QString notes;
  std::optional<QDateTime> nextFollowUpAt;
};

// Fields of a content asset update; none goes out as null.
struct ContentAssetUpdate {
  std::optional<QString> title;
  std::optional<QString> outline;
  std::optional<QString> body;
  std::optional<QString> coverText;
  std::optional<QString> tags;
  std::optional<QString> review;
  std::optional<QString> status;
  std::optional<QDateTime> publishedAt;
};

struct DeliveryBootstrapInput {
  QString brandName;
  QString platform;
  QString brandPositioning;
  QString brandAudience;
  QString planTitle;
  QString planPlatform;
  QString planGoal;
  QString playbookName;
  QString playbookScenario;
  QString playbookSteps;
  QString leadNickname;
  QString leadChannel;
  QString serviceOffer;
  QString leadContext;
};

struct ModelBindingInput {
  QString provider;
  QString baseUrl;
  QString apiKey;
  QString defaultModel;
  QString availableModels;
  QString routingMode;
  QString status;
};

class SaaSService {
 public:
  SaaSService(ApiService& api, std::function<AuthState()> authState);

  // Session.
  SaaSCall<models::AuthSessionSummary> login(const LoginPayload& payload);
  SaaSCall<models::AuthSessionSummary> getCurrentSession();
  // Completes a login reply that names no workspace; never fails.
  SaaSCall<models::AuthSessionSummary> ensureWorkspaceSession(const models::AuthSessionSummary& session);
  SaaSCall<Nothing> logout();
  SaaSCall<std::vector<models::WorkspaceSummary>> listWorkspaces();

  // Brands.
  SaaSCall<std::vector<models::BrandItem>> listBrands();
  SaaSCall<models::BrandItem> createBrand(const QString& name, const QString& platform, const QString& positioning,
                                          const QString& audience);
  SaaSCall<models::BrandItem> updateBrand(const QString& id, const QString& name, const QString& platform,
                                          const QString& positioning, const QString& audience);

  // Content plans and assets.
  SaaSCall<std::vector<models::ContentPlanItem>> listContentPlans(const QString& brandId = {});
  SaaSCall<models::ContentPlanItem> createContentPlan(const QString& brandId, const QString& title,
                                                      const QString& platform, const QString& contentType,
                                                      const QString& source, const QString& goal,
                                                      const QString& status);
  SaaSCall<models::ContentPlanItem> updateContentPlan(const QString& id, const QString& title,
                                                      const QString& platform, const QString& contentType,
                                                      const QString& goal, const QString& status,
                                                      const QString& assigneeRoleId = {},
                                                      const std::optional<QDateTime>& scheduledAt = std::nullopt);
  SaaSCall<std::vector<models::ContentAssetItem>> listContentAssets(const QString& planId = {});
  SaaSCall<models::ContentAssetItem> createContentAsset(const QString& brandId, const QString& planId,
                                                        const QString& title, const QString& outline,
                                                        const QString& body, const QString& coverText,
                                                        const QString& tags, const QString& status);
  SaaSCall<models::ContentAssetItem> updateContentAsset(const QString& id, const ContentAssetUpdate& update);
  SaaSCall<models::ContentAssetItem> generateContentAsset(const QString& brandId, const QString& planId,
                                                          const QString& kind, const QString& direction);

  // Leads.
  SaaSCall<std::vector<models::LeadItem>> listLeads(const QString& brandId = {});
  SaaSCall<models::LeadItem> createLead(const LeadInput& lead);
  SaaSCall<models::LeadItem> updateLead(const QString& id, const LeadInput& lead);
  SaaSCall<GeneratedLeadReply> generateLeadReply(const QString& leadId, const QString& goal, bool persist = false,
                                                 const std::optional<QDateTime>& nextFollowUpAt = std::nullopt,
                                                 const QString& nextFollowUpStatus = {});

  // Playbooks and their runs.
  SaaSCall<std::vector<PlaybookItem>> listPlaybooks();
  SaaSCall<PlaybookItem> createPlaybook(const QString& name, const QString& scenario, const QString& steps);
  SaaSCall<PlaybookItem> updatePlaybook(const QString& id, const QString& name, const QString& scenario,
                                        const QString& steps, const QString& status);
  SaaSCall<std::vector<PlaybookRunItem>> listPlaybookRuns();
  SaaSCall<PlaybookRunItem> createPlaybookRun(const QString& playbookId, const QString& operatorName,
                                              const QString& input, const QString& output, const QString& review,
                                              const QString& status);
  SaaSCall<PlaybookRunItem> updatePlaybookRun(const QString& id, const QString& output, const QString& review,
                                              const QString& status);
  SaaSCall<PlaybookRunItem> executePlaybook(const QString& playbookId, const QString& input);

  // Delivery, dashboard, billing and the model binding.
  SaaSCall<DeliveryBootstrapResult> bootstrapDelivery(const DeliveryBootstrapInput& input);
  SaaSCall<core::Json> getDashboard();
  SaaSCall<BillingSummary> getBillingSummary();
  SaaSCall<core::Json> getWorkspaceModelBinding();
  SaaSCall<core::Json> updateWorkspaceModelBinding(const ModelBindingInput& binding);

 private:
  // "/api/saas/workspaces/<id><suffix>", or the no-workspace error.
  std::expected<QString, SaaSError> workspacePath(const QString& suffix) const;
  // One request to a workspace path with its data read as T; no request
  // goes out without a workspace.
  template <class T>
  SaaSCall<T> getIn(const QString& suffix, const QueryParameters& query = {});
  template <class T>
  SaaSCall<T> postIn(const QString& suffix, const core::Json& body);
  template <class T>
  SaaSCall<T> patchIn(const QString& suffix, const core::Json& body);

  ApiService& api_;
  std::function<AuthState()> authState_;
};

}  // namespace orbilune::app::services
