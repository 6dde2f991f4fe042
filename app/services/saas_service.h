#pragma once
// The typed client of the account and workspace routes. It keeps no state:
// the current workspace is read from the sign-in state when each call
// starts, so a workspace switch applies to calls started after it, and a
// workspace call without a workspace fails before any request.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <optional>
#include <variant>
#include <vector>

#include "app/core/json.h"
#include "app/core/pending.h"
#include "app/models/brand_item.h"
#include "app/models/content_asset_item.h"
#include "app/models/content_plan_item.h"
#include "app/models/lead_item.h"
#include "app/models/record.h"
#include "app/models/saas_session.h"
#include "app/services/api_service.h"
#include "app/services/auth_notifier.h"
#include "app/services/saas_routes.h"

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

  static constexpr std::string_view kRecord = "PlaybookItem";
  static constexpr auto fields() {
    using models::field;
    using P = PlaybookItem;
    return std::tuple{field("id", &P::id), field("name", &P::name), field("scenario", &P::scenario),
                      field("steps", &P::steps), field("status", &P::status)};
  }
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

  static constexpr std::string_view kRecord = "PlaybookRunItem";
  static constexpr auto fields() {
    using models::field;
    using R = PlaybookRunItem;
    return std::tuple{field("id", &R::id),           field("playbook_id", &R::playbookId),
                      field("operator", &R::operatorName), field("input", &R::input),
                      field("output", &R::output),   field("review", &R::review),
                      field("status", &R::status),   field("started_at", &R::startedAt),
                      field("completed_at", &R::completedAt)};
  }
  bool operator==(const PlaybookRunItem&) const = default;
};

// Each member the JSON object of its key; an empty object when absent.
struct BillingSummary {
  core::Json subscription = core::Json::object();
  core::Json usage = core::Json::object();
  core::Json limits = core::Json::object();

  static constexpr std::string_view kRecord = "BillingSummary";
  static constexpr auto fields() {
    using models::field;
    namespace rules = models::rules;
    return std::tuple{field("subscription", &BillingSummary::subscription, rules::jsonObject),
                      field("usage", &BillingSummary::usage, rules::jsonObject),
                      field("limits", &BillingSummary::limits, rules::jsonObject)};
  }
};

struct GeneratedLeadReply {
  QString reply;
  std::optional<models::LeadItem> lead;

  static constexpr std::string_view kRecord = "GeneratedLeadReply";
  static constexpr auto fields() {
    using models::field;
    return std::tuple{field("reply", &GeneratedLeadReply::reply),
                      field("lead", &GeneratedLeadReply::lead, models::rules::optionalObject)};
  }
};

struct DeliveryBootstrapResult {
  models::BrandItem brand;
  models::ContentPlanItem plan;
  PlaybookItem playbook;
  std::optional<models::ContentAssetItem> asset;
  std::optional<PlaybookRunItem> playbookRun;
  std::optional<models::LeadItem> lead;

  static constexpr std::string_view kRecord = "DeliveryBootstrapResult";
  static constexpr auto fields() {
    using models::field;
    namespace rules = models::rules;
    using D = DeliveryBootstrapResult;
    return std::tuple{field("brand", &D::brand, rules::object),
                      field("plan", &D::plan, rules::object),
                      field("playbook", &D::playbook, rules::object),
                      field("asset", &D::asset, rules::optionalObject),
                      field("playbook_run", &D::playbookRun, rules::optionalObject),
                      field("lead", &D::lead, rules::optionalObject)};
  }
};

// Why an operation failed: the HTTP client's error unchanged, no current
// workspace, a reply of an unexpected shape, or an id that cannot be one
// path segment (empty, "." or "..": no request goes out).
struct SaaSError {
  enum class Kind { Request, NoWorkspace, Type, BadId };
  Kind kind = Kind::Request;
  ApiError request;  // for Request
  QString message;   // for the others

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

// The body of a trend refresh.
struct TrendRefreshRequest {
  QStringList platforms;
  int64_t limit = 0;
  QString category;

  static constexpr std::string_view kRecord = "TrendRefreshRequest";
  static constexpr auto fields() {
    using models::field;
    using R = TrendRefreshRequest;
    return std::tuple{field("platforms", &R::platforms), field("limit", &R::limit), field("category", &R::category)};
  }
};

// The body of content generated from a trend; scheduled_at goes out as UTC
// with milliseconds.
struct TrendContentRequest {
  QString brandId;
  QString accountId;
  QString platform;
  QString contentType;
  QString direction;
  std::optional<QDateTime> scheduledAt;

  static constexpr std::string_view kRecord = "TrendContentRequest";
  static constexpr auto fields() {
    using models::field;
    using R = TrendContentRequest;
    return std::tuple{field("brand_id", &R::brandId),         field("account_id", &R::accountId),
                      field("platform", &R::platform),        field("content_type", &R::contentType),
                      field("direction", &R::direction),      field("scheduled_at", &R::scheduledAt)};
  }
};

// The body of a video-factory run; the defaults are what the console sends.
struct VideoFactoryRequest {
  QString trendId;
  QString brandId;
  QString accountId;
  QString topic;
  QString platform = QStringLiteral("douyin");
  QString aspectRatio = QStringLiteral("9:16");
  int64_t durationSeconds = 45;
  QString language = QStringLiteral("zh-CN");
  QString voice = QStringLiteral("natural_female");
  QString materialMode = QStringLiteral("licensed_or_generated");
  QString generationMode = QStringLiteral("storyboard_only");
  int64_t batchCount = 1;
  std::optional<QDateTime> scheduledAt;

  static constexpr std::string_view kRecord = "VideoFactoryRequest";
  static constexpr auto fields() {
    using models::field;
    using R = VideoFactoryRequest;
    return std::tuple{field("trend_id", &R::trendId),
                      field("brand_id", &R::brandId),
                      field("account_id", &R::accountId),
                      field("topic", &R::topic),
                      field("platform", &R::platform),
                      field("aspect_ratio", &R::aspectRatio),
                      field("duration_seconds", &R::durationSeconds),
                      field("language", &R::language),
                      field("voice", &R::voice),
                      field("material_mode", &R::materialMode),
                      field("generation_mode", &R::generationMode),
                      field("batch_count", &R::batchCount),
                      field("scheduled_at", &R::scheduledAt)};
  }
};

// A publish job's change: only the members set go out (the server keeps
// what a change leaves out, except last_error, which it always replaces).
struct PublishJobUpdate {
  std::optional<QString> accountId;
  std::optional<QString> title;
  std::optional<QString> caption;
  std::optional<QString> mediaPath;
  std::optional<QString> tags;
  std::optional<QString> scheduledAt;  // RFC 3339
  std::optional<QString> reviewStatus;
  std::optional<QString> publishStatus;
  std::optional<QString> manualPackage;
  std::optional<QString> externalPublishId;
  std::optional<QString> metricsSnapshot;  // a JSON object as text
  std::optional<QString> commentSyncStatus;
  std::optional<QString> lastError;

  static constexpr std::string_view kRecord = "PublishJobUpdate";
  static constexpr auto fields() {
    using models::field;
    using U = PublishJobUpdate;
    return std::tuple{field("account_id", &U::accountId),
                      field("title", &U::title),
                      field("caption", &U::caption),
                      field("media_path", &U::mediaPath),
                      field("tags", &U::tags),
                      field("scheduled_at", &U::scheduledAt),
                      field("review_status", &U::reviewStatus),
                      field("publish_status", &U::publishStatus),
                      field("manual_package", &U::manualPackage),
                      field("external_publish_id", &U::externalPublishId),
                      field("metrics_snapshot", &U::metricsSnapshot),
                      field("comment_sync_status", &U::commentSyncStatus),
                      field("last_error", &U::lastError)};
  }
};

// The figures a publish job's metrics record.
struct PublishMetrics {
  int64_t views = 0;
  int64_t likes = 0;
  int64_t comments = 0;
  int64_t saves = 0;
  int64_t shares = 0;
  int64_t leads = 0;

  static constexpr std::string_view kRecord = "PublishMetrics";
  static constexpr auto fields() {
    using models::field;
    using M = PublishMetrics;
    return std::tuple{field("views", &M::views),       field("likes", &M::likes), field("comments", &M::comments),
                      field("saves", &M::saves),       field("shares", &M::shares), field("leads", &M::leads)};
  }
};

// An agent role as created or changed: on a change, an empty text or an
// instance count below 1 keeps what is stored.
struct AgentRoleInput {
  QString roleKey;
  QString groupName;
  QString name;
  QString description;
  QString duty;
  QString persona;
  QString personaId;
  QString skills;  // one text, pieces separated by commas
  QString publicSkills;
  QString privateSkills;
  QString permissionScope;
  int64_t instanceCount = 0;
  std::optional<QString> configJson;  // left out when unset
  QString status;

  static constexpr std::string_view kRecord = "AgentRoleInput";
  static constexpr auto fields() {
    using models::field;
    using A = AgentRoleInput;
    return std::tuple{field("role_key", &A::roleKey),
                      field("group_name", &A::groupName),
                      field("name", &A::name),
                      field("description", &A::description),
                      field("duty", &A::duty),
                      field("persona", &A::persona),
                      field("persona_id", &A::personaId),
                      field("skills", &A::skills),
                      field("public_skills", &A::publicSkills),
                      field("private_skills", &A::privateSkills),
                      field("permission_scope", &A::permissionScope),
                      field("instance_count", &A::instanceCount),
                      field("config_json", &A::configJson),
                      field("status", &A::status)};
  }
};

// The objects of a list reply, in order; items that are not objects are
// dropped.
using JsonList = std::vector<core::Json>;

struct SaaSOptions {
  // How long a model-backed call may go without a byte: a model's answer
  // comes whole after a long wait.
  std::chrono::milliseconds modelCallTimeout = std::chrono::minutes(5);
};

class SaaSService {
 public:
  SaaSService(ApiService& api, std::function<AuthState()> authState, SaaSOptions options = {});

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
  // The model routes serving a task type ("copywriting").
  SaaSCall<core::Json> getModelRoutes(const QString& taskType);

  // Social operations. Replies are read loosely: the console takes what
  // it needs from the raw objects.
  SaaSCall<core::Json> getSocialOpsSummary();
  SaaSCall<JsonList> getAIAdvice();
  SaaSCall<core::Json> getSocialDataDesk();
  // query: platforms (comma-separated), category, limit, status.
  SaaSCall<JsonList> listTrends(const QueryParameters& query = {});
  SaaSCall<core::Json> getTrendDistribution(const QueryParameters& query = {});
  SaaSCall<core::Json> getTrendConsole(const QueryParameters& query = {});
  SaaSCall<core::Json> refreshTrends(const TrendRefreshRequest& request);
  SaaSCall<core::Json> generateFromTrend(const QString& trendId, const TrendContentRequest& request);
  SaaSCall<core::Json> generateVideoFactory(const VideoFactoryRequest& request);
  // query: publish_status, review_status.
  SaaSCall<JsonList> listPublishJobs(const QueryParameters& query = {});
  SaaSCall<core::Json> updatePublishJob(const QString& jobId, const PublishJobUpdate& update);
  // An empty external id sends {}.
  SaaSCall<core::Json> submitPublishJob(const QString& jobId, const QString& externalPublishId = {});
  SaaSCall<core::Json> recordPublishMetrics(const QString& jobId, const PublishMetrics& metrics);
  // query: platform, account_group, auth_status.
  SaaSCall<JsonList> listPlatformAccounts(const QueryParameters& query = {});
  SaaSCall<JsonList> listAgentRoles();
  SaaSCall<core::Json> createAgentRole(const AgentRoleInput& role);
  SaaSCall<core::Json> updateAgentRole(const QString& roleId, const AgentRoleInput& role);

  // Video tasks.
  SaaSCall<JsonList> listVideoTasks();
  SaaSCall<core::Json> getVideoTask(const QString& jobId);
  SaaSCall<core::Json> reviewVideoTaskStage(const QString& jobId, const QString& stage, const QString& status,
                                            const QString& note);

  // The path of a call of route with its ":name" segments filled, each
  // percent-encoded: the current workspace, then args in order. Fails
  // with the no-workspace error before any request when a workspace route
  // has no workspace.
  std::expected<QString, SaaSError> pathOf(const SaaSRoute& route, std::initializer_list<QString> args) const;

 private:
  // One request of route with its data read as T.
  template <class T>
  SaaSCall<T> send(const SaaSRoute& route, std::initializer_list<QString> args = {}, const core::Json& body = nullptr,
                   const QueryParameters& query = {});

  ApiService& api_;
  std::function<AuthState()> authState_;
  SaaSOptions options_;
};

}  // namespace orbilune::app::services
