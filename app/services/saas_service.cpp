#include "app/services/saas_service.h"

#include <QTimeZone>

#include <utility>

namespace orbilune::app::services {

namespace {

using core::Json;
using models::Read;

std::string str(const QString& text) { return text.toStdString(); }

SaaSError typeError(const std::string& what) {
  return {SaaSError::Kind::Type, {}, QString::fromStdString(what)};
}

// The body's data member; null when the body or the member is absent (or
// null).
const Json* dataMember(const Json& body) {
  if (!body.is_object()) return nullptr;
  auto it = body.find("data");
  if (it == body.end() || it->is_null()) return nullptr;
  return &*it;
}

std::expected<Json, SaaSError> dataObject(const ApiCall::Outcome& o) {
  if (!o) return std::unexpected(SaaSError{SaaSError::Kind::Request, o.error(), {}});
  const Json* data = dataMember(o->data);
  if (!data) return Json::object();
  if (!data->is_object()) return std::unexpected(typeError("data is not an object: " + std::string(data->type_name())));
  return *data;
}

template <class T>
std::expected<T, SaaSError> readRecord(const ApiCall::Outcome& o) {
  auto data = dataObject(o);
  if (!data) return std::unexpected(data.error());
  Read<T> record = T::fromJson(*data);
  if (!record) return std::unexpected(typeError(record.error()));
  return std::move(*record);
}

template <class T>
std::expected<std::vector<T>, SaaSError> readList(const ApiCall::Outcome& o) {
  if (!o) return std::unexpected(SaaSError{SaaSError::Kind::Request, o.error(), {}});
  std::vector<T> out;
  const Json* data = dataMember(o->data);
  if (!data) return out;
  if (!data->is_array()) return std::unexpected(typeError("data is not a list: " + std::string(data->type_name())));
  out.reserve(data->size());
  for (const Json& element : *data) {
    if (!element.is_object()) {
      return std::unexpected(typeError("a list element is not an object: " + std::string(element.type_name())));
    }
    Read<T> record = T::fromJson(element);
    if (!record) return std::unexpected(typeError(record.error()));
    out.push_back(std::move(*record));
  }
  return out;
}

// Finishes a new call with read(outcome) once the request is over.
template <class T, class F>
SaaSCall<T> chain(const ApiCall& call, F read) {
  core::Completer<T, SaaSError> done;
  call.then([done, read = std::move(read)](const ApiCall::Outcome& o) mutable { done.complete(read(o)); });
  return done.pending();
}

template <class T>
SaaSCall<T> record(const ApiCall& call) {
  return chain<T>(call, &readRecord<T>);
}

template <class T>
SaaSCall<std::vector<T>> list(const ApiCall& call) {
  return chain<std::vector<T>>(call, &readList<T>);
}

SaaSCall<Json> map(const ApiCall& call) { return chain<Json>(call, &dataObject); }

// The data of a reply read as T: a list, a bare object, or a record.
template <class T>
struct Reply {
  static SaaSCall<T> read(const ApiCall& call) { return record<T>(call); }
};
template <class T>
struct Reply<std::vector<T>> {
  static SaaSCall<std::vector<T>> read(const ApiCall& call) { return list<T>(call); }
};
template <>
struct Reply<Json> {
  static SaaSCall<Json> read(const ApiCall& call) { return map(call); }
};

template <class T>
SaaSCall<T> failed(SaaSError error) {
  return SaaSCall<T>::done(std::unexpected(std::move(error)));
}

QueryParameters filter(const char* key, const QString& value) {
  if (value.isEmpty()) return {};
  return {{QString::fromLatin1(key), value}};
}

Json optionalText(const std::optional<QString>& text) { return text ? Json(str(*text)) : Json(nullptr); }

// A member of an object read as a record when it is an object, else none.
template <class T>
Read<std::optional<T>> optionalMember(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_object()) return std::optional<T>{};
  Read<T> r = T::fromJson(*it);
  if (!r) return std::unexpected(r.error());
  return std::optional<T>(std::move(*r));
}

// A member read as a record from its object, or from an empty one when
// the key is absent.
template <class T>
Read<T> requiredMember(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return T::fromJson(Json::object());
  return T::fromJson(*it);
}

Json objectMember(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_object()) return Json::object();
  return *it;
}

}  // namespace

QString noWorkspaceText() { return QStringLiteral("当前没有可用的 workspace"); }

Json dateJson(const std::optional<QDateTime>& date) {
  if (!date || !date->isValid()) return nullptr;
  const QDateTime utc = date->toUTC();
  return str(utc.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")) + QLatin1Char('Z'));
}

// --- records ---------------------------------------------------------------

Read<PlaybookItem> PlaybookItem::fromJson(const Json& json) {
  auto obj = models::requireObject(json, "PlaybookItem");
  if (!obj) return std::unexpected(obj.error());
  const Json& j = **obj;
  PlaybookItem p;
  p.id = models::readText(j, "id");
  p.name = models::readText(j, "name");
  p.scenario = models::readText(j, "scenario");
  p.steps = models::readText(j, "steps");
  p.status = models::readText(j, "status", p.status);
  return p;
}

Read<PlaybookRunItem> PlaybookRunItem::fromJson(const Json& json) {
  auto obj = models::requireObject(json, "PlaybookRunItem");
  if (!obj) return std::unexpected(obj.error());
  const Json& j = **obj;
  PlaybookRunItem r;
  r.id = models::readText(j, "id");
  r.playbookId = models::readText(j, "playbook_id");
  r.operatorName = models::readText(j, "operator");
  r.input = models::readText(j, "input");
  r.output = models::readText(j, "output");
  r.review = models::readText(j, "review");
  r.status = models::readText(j, "status", r.status);
  r.startedAt = models::readDate(j, "started_at");
  r.completedAt = models::readDate(j, "completed_at");
  return r;
}

Read<BillingSummary> BillingSummary::fromJson(const Json& json) {
  auto obj = models::requireObject(json, "BillingSummary");
  if (!obj) return std::unexpected(obj.error());
  return BillingSummary{objectMember(**obj, "subscription"), objectMember(**obj, "usage"),
                        objectMember(**obj, "limits")};
}

Read<GeneratedLeadReply> GeneratedLeadReply::fromJson(const Json& json) {
  auto obj = models::requireObject(json, "GeneratedLeadReply");
  if (!obj) return std::unexpected(obj.error());
  auto lead = optionalMember<models::LeadItem>(**obj, "lead");
  if (!lead) return std::unexpected(lead.error());
  return GeneratedLeadReply{models::readText(**obj, "reply"), std::move(*lead)};
}

Read<DeliveryBootstrapResult> DeliveryBootstrapResult::fromJson(const Json& json) {
  auto obj = models::requireObject(json, "DeliveryBootstrapResult");
  if (!obj) return std::unexpected(obj.error());
  const Json& j = **obj;
  auto brand = requiredMember<models::BrandItem>(j, "brand");
  if (!brand) return std::unexpected(brand.error());
  auto plan = requiredMember<models::ContentPlanItem>(j, "plan");
  if (!plan) return std::unexpected(plan.error());
  auto playbook = requiredMember<PlaybookItem>(j, "playbook");
  if (!playbook) return std::unexpected(playbook.error());
  auto asset = optionalMember<models::ContentAssetItem>(j, "asset");
  if (!asset) return std::unexpected(asset.error());
  auto run = optionalMember<PlaybookRunItem>(j, "playbook_run");
  if (!run) return std::unexpected(run.error());
  auto lead = optionalMember<models::LeadItem>(j, "lead");
  if (!lead) return std::unexpected(lead.error());
  return DeliveryBootstrapResult{std::move(*brand), std::move(*plan),  std::move(*playbook),
                                 std::move(*asset), std::move(*run),   std::move(*lead)};
}

// --- the service -------------------------------------------------------------

SaaSService::SaaSService(ApiService& api, std::function<AuthState()> authState)
    : api_(api), authState_(std::move(authState)) {}

std::expected<QString, SaaSError> SaaSService::workspacePath(const QString& suffix) const {
  const AuthState state = authState_();
  const QString id = state.workspace ? state.workspace->id : QString();
  if (id.isEmpty()) return std::unexpected(SaaSError{SaaSError::Kind::NoWorkspace, {}, noWorkspaceText()});
  return QStringLiteral("/api/saas/workspaces/") + id + suffix;
}

template <class T>
SaaSCall<T> SaaSService::getIn(const QString& suffix, const QueryParameters& query) {
  const auto path = workspacePath(suffix);
  if (!path) return failed<T>(path.error());
  return Reply<T>::read(api_.get(*path, query));
}

template <class T>
SaaSCall<T> SaaSService::postIn(const QString& suffix, const Json& body) {
  const auto path = workspacePath(suffix);
  if (!path) return failed<T>(path.error());
  return Reply<T>::read(api_.post(*path, body));
}

template <class T>
SaaSCall<T> SaaSService::patchIn(const QString& suffix, const Json& body) {
  const auto path = workspacePath(suffix);
  if (!path) return failed<T>(path.error());
  return Reply<T>::read(api_.patch(*path, body));
}

SaaSCall<models::AuthSessionSummary> SaaSService::login(const LoginPayload& payload) {
  Json body = Json::object();
  body["email"] = str(payload.email);
  body["password"] = str(payload.password);
  return record<models::AuthSessionSummary>(api_.post(QStringLiteral("/api/saas/auth/login"), body));
}

SaaSCall<models::AuthSessionSummary> SaaSService::getCurrentSession() {
  const QString token = authState_().token;
  return chain<models::AuthSessionSummary>(
      api_.get(QStringLiteral("/api/saas/auth/me")),
      [token](const ApiCall::Outcome& o) -> std::expected<models::AuthSessionSummary, SaaSError> {
        auto data = dataObject(o);
        if (!data) return std::unexpected(data.error());
        Json merged = Json::object();
        merged["token"] = str(token);
        for (const auto& [key, value] : data->items()) merged[key] = value;
        auto session = models::AuthSessionSummary::fromJson(merged);
        if (!session) return std::unexpected(typeError(session.error()));
        return std::move(*session);
      });
}

SaaSCall<models::AuthSessionSummary> SaaSService::ensureWorkspaceSession(const models::AuthSessionSummary& session) {
  using Result = SaaSCall<models::AuthSessionSummary>;
  if (!session.workspace.id.isEmpty()) return Result::done(session);
  const QString token = session.token.trimmed();
  if (token.isEmpty()) return Result::done(session);
  api_.setAuthToken(token);

  core::Completer<models::AuthSessionSummary, SaaSError> done;
  getCurrentSession().then([this, done, session, token](const auto& me) mutable {
    if (me && !me->workspace.id.isEmpty()) {
      models::AuthSessionSummary out = *me;
      out.token = token;
      done.complete(std::move(out));
      return;
    }
    listWorkspaces().then([done, session, token](const auto& workspaces) mutable {
      if (workspaces && !workspaces->empty()) {
        done.complete(models::AuthSessionSummary{token, session.user, workspaces->front()});
      } else {
        done.complete(session);
      }
    });
  });
  return done.pending();
}

SaaSCall<Nothing> SaaSService::logout() {
  return chain<Nothing>(api_.post(QStringLiteral("/api/saas/auth/logout")),
                        [](const ApiCall::Outcome& o) -> std::expected<Nothing, SaaSError> {
                          if (!o) return std::unexpected(SaaSError{SaaSError::Kind::Request, o.error(), {}});
                          return Nothing{};
                        });
}

SaaSCall<std::vector<models::WorkspaceSummary>> SaaSService::listWorkspaces() {
  return list<models::WorkspaceSummary>(api_.get(QStringLiteral("/api/saas/workspaces")));
}

// --- brands ------------------------------------------------------------------

namespace {
Json brandBody(const QString& name, const QString& platform, const QString& positioning, const QString& audience) {
  Json body = Json::object();
  body["name"] = str(name);
  body["platform"] = str(platform);
  body["positioning"] = str(positioning);
  body["audience"] = str(audience);
  return body;
}
}  // namespace

SaaSCall<std::vector<models::BrandItem>> SaaSService::listBrands() {
  return getIn<std::vector<models::BrandItem>>(QStringLiteral("/brands"));
}

SaaSCall<models::BrandItem> SaaSService::createBrand(const QString& name, const QString& platform,
                                                     const QString& positioning, const QString& audience) {
  return postIn<models::BrandItem>(QStringLiteral("/brands"), brandBody(name, platform, positioning, audience));
}

SaaSCall<models::BrandItem> SaaSService::updateBrand(const QString& id, const QString& name, const QString& platform,
                                                     const QString& positioning, const QString& audience) {
  return patchIn<models::BrandItem>(QStringLiteral("/brands/") + id, brandBody(name, platform, positioning, audience));
}

// --- content plans and assets ---------------------------------------------------

SaaSCall<std::vector<models::ContentPlanItem>> SaaSService::listContentPlans(const QString& brandId) {
  return getIn<std::vector<models::ContentPlanItem>>(QStringLiteral("/content-plans"), filter("brand_id", brandId));
}

SaaSCall<models::ContentPlanItem> SaaSService::createContentPlan(const QString& brandId, const QString& title,
                                                                 const QString& platform, const QString& contentType,
                                                                 const QString& source, const QString& goal,
                                                                 const QString& status) {
  Json body = Json::object();
  body["brand_id"] = str(brandId);
  body["title"] = str(title);
  body["platform"] = str(platform);
  body["content_type"] = str(contentType);
  body["source"] = str(source);
  body["goal"] = str(goal);
  body["status"] = str(status);
  body["assignee_role_id"] = "";
  body["scheduled_at"] = nullptr;
  return postIn<models::ContentPlanItem>(QStringLiteral("/content-plans"), body);
}

SaaSCall<models::ContentPlanItem> SaaSService::updateContentPlan(const QString& id, const QString& title,
                                                                 const QString& platform, const QString& contentType,
                                                                 const QString& goal, const QString& status,
                                                                 const QString& assigneeRoleId,
                                                                 const std::optional<QDateTime>& scheduledAt) {
  Json body = Json::object();
  body["title"] = str(title);
  body["platform"] = str(platform);
  body["content_type"] = str(contentType);
  body["goal"] = str(goal);
  body["status"] = str(status);
  body["assignee_role_id"] = str(assigneeRoleId);
  body["scheduled_at"] = dateJson(scheduledAt);
  return patchIn<models::ContentPlanItem>(QStringLiteral("/content-plans/") + id, body);
}

SaaSCall<std::vector<models::ContentAssetItem>> SaaSService::listContentAssets(const QString& planId) {
  return getIn<std::vector<models::ContentAssetItem>>(QStringLiteral("/content-assets"), filter("plan_id", planId));
}

SaaSCall<models::ContentAssetItem> SaaSService::createContentAsset(const QString& brandId, const QString& planId,
                                                                   const QString& title, const QString& outline,
                                                                   const QString& body, const QString& coverText,
                                                                   const QString& tags, const QString& status) {
  Json j = Json::object();
  j["brand_id"] = str(brandId);
  j["plan_id"] = str(planId);
  j["title"] = str(title);
  j["outline"] = str(outline);
  j["body"] = str(body);
  j["cover_text"] = str(coverText);
  j["tags"] = str(tags);
  j["status"] = str(status);
  return postIn<models::ContentAssetItem>(QStringLiteral("/content-assets"), j);
}

SaaSCall<models::ContentAssetItem> SaaSService::updateContentAsset(const QString& id,
                                                                   const ContentAssetUpdate& update) {
  Json j = Json::object();
  j["title"] = optionalText(update.title);
  j["outline"] = optionalText(update.outline);
  j["body"] = optionalText(update.body);
  j["cover_text"] = optionalText(update.coverText);
  j["tags"] = optionalText(update.tags);
  j["review"] = optionalText(update.review);
  j["status"] = optionalText(update.status);
  j["published_at"] = dateJson(update.publishedAt);
  return patchIn<models::ContentAssetItem>(QStringLiteral("/content-assets/") + id, j);
}

SaaSCall<models::ContentAssetItem> SaaSService::generateContentAsset(const QString& brandId, const QString& planId,
                                                                     const QString& kind, const QString& direction) {
  Json j = Json::object();
  j["brand_id"] = str(brandId);
  j["plan_id"] = str(planId);
  j["role_id"] = "";
  j["kind"] = str(kind);
  j["direction"] = str(direction);
  return postIn<models::ContentAssetItem>(QStringLiteral("/content-assets/generate"), j);
}

// --- leads -------------------------------------------------------------------

namespace {
// The keys an update sends, after the create-only ones.
void leadFields(Json& j, const LeadInput& lead) {
  j["nickname"] = str(lead.nickname);
  j["intent_level"] = str(lead.intentLevel);
  j["status"] = str(lead.status);
  j["deal_stage"] = str(lead.dealStage);
  j["deal_value"] = lead.dealValue;
  j["offer"] = str(lead.offer);
  j["lost_reason"] = str(lead.lostReason);
  j["contact"] = str(lead.contact);
  j["notes"] = str(lead.notes);
  j["next_follow_up_at"] = dateJson(lead.nextFollowUpAt);
}
}  // namespace

SaaSCall<std::vector<models::LeadItem>> SaaSService::listLeads(const QString& brandId) {
  return getIn<std::vector<models::LeadItem>>(QStringLiteral("/leads"), filter("brand_id", brandId));
}

SaaSCall<models::LeadItem> SaaSService::createLead(const LeadInput& lead) {
  Json j = Json::object();
  j["brand_id"] = str(lead.brandId);
  j["source_asset_id"] = str(lead.sourceAssetId);
  j["channel"] = str(lead.channel);
  leadFields(j, lead);
  return postIn<models::LeadItem>(QStringLiteral("/leads"), j);
}

SaaSCall<models::LeadItem> SaaSService::updateLead(const QString& id, const LeadInput& lead) {
  Json j = Json::object();
  leadFields(j, lead);
  return patchIn<models::LeadItem>(QStringLiteral("/leads/") + id, j);
}

SaaSCall<GeneratedLeadReply> SaaSService::generateLeadReply(const QString& leadId, const QString& goal, bool persist,
                                                            const std::optional<QDateTime>& nextFollowUpAt,
                                                            const QString& nextFollowUpStatus) {
  Json j = Json::object();
  j["lead_id"] = str(leadId);
  j["role_id"] = "";
  j["goal"] = str(goal);
  j["persist"] = persist;
  j["next_follow_up_at"] = dateJson(nextFollowUpAt);
  j["next_follow_up_status"] = str(nextFollowUpStatus);
  return postIn<GeneratedLeadReply>(QStringLiteral("/leads/generate-reply"), j);
}

// --- playbooks -----------------------------------------------------------------

SaaSCall<std::vector<PlaybookItem>> SaaSService::listPlaybooks() {
  return getIn<std::vector<PlaybookItem>>(QStringLiteral("/playbooks"));
}

SaaSCall<PlaybookItem> SaaSService::createPlaybook(const QString& name, const QString& scenario,
                                                   const QString& steps) {
  Json j = Json::object();
  j["name"] = str(name);
  j["scenario"] = str(scenario);
  j["steps"] = str(steps);
  j["status"] = "active";
  return postIn<PlaybookItem>(QStringLiteral("/playbooks"), j);
}

SaaSCall<PlaybookItem> SaaSService::updatePlaybook(const QString& id, const QString& name, const QString& scenario,
                                                   const QString& steps, const QString& status) {
  Json j = Json::object();
  j["name"] = str(name);
  j["scenario"] = str(scenario);
  j["steps"] = str(steps);
  j["status"] = str(status);
  return patchIn<PlaybookItem>(QStringLiteral("/playbooks/") + id, j);
}

SaaSCall<std::vector<PlaybookRunItem>> SaaSService::listPlaybookRuns() {
  return getIn<std::vector<PlaybookRunItem>>(QStringLiteral("/playbook-runs"));
}

SaaSCall<PlaybookRunItem> SaaSService::createPlaybookRun(const QString& playbookId, const QString& operatorName,
                                                         const QString& input, const QString& output,
                                                         const QString& review, const QString& status) {
  Json j = Json::object();
  j["playbook_id"] = str(playbookId);
  j["operator"] = str(operatorName);
  j["input"] = str(input);
  j["output"] = str(output);
  j["review"] = str(review);
  j["status"] = str(status);
  return postIn<PlaybookRunItem>(QStringLiteral("/playbook-runs"), j);
}

SaaSCall<PlaybookRunItem> SaaSService::updatePlaybookRun(const QString& id, const QString& output,
                                                         const QString& review, const QString& status) {
  Json j = Json::object();
  j["output"] = str(output);
  j["review"] = str(review);
  j["status"] = str(status);
  return patchIn<PlaybookRunItem>(QStringLiteral("/playbook-runs/") + id, j);
}

SaaSCall<PlaybookRunItem> SaaSService::executePlaybook(const QString& playbookId, const QString& input) {
  Json j = Json::object();
  j["playbook_id"] = str(playbookId);
  j["operator"] = "founder";
  j["input"] = str(input);
  j["role_id"] = "";
  return postIn<PlaybookRunItem>(QStringLiteral("/playbook-runs/execute"), j);
}

// --- delivery, dashboard, billing, model binding ----------------------------------

SaaSCall<DeliveryBootstrapResult> SaaSService::bootstrapDelivery(const DeliveryBootstrapInput& in) {
  Json j = Json::object();
  j["brand_name"] = str(in.brandName);
  j["platform"] = str(in.platform);
  j["brand_positioning"] = str(in.brandPositioning);
  j["brand_audience"] = str(in.brandAudience);
  j["plan_title"] = str(in.planTitle);
  j["plan_platform"] = str(in.planPlatform);
  j["plan_content_type"] = "post";
  j["plan_goal"] = str(in.planGoal);
  j["playbook_name"] = str(in.playbookName);
  j["playbook_scenario"] = str(in.playbookScenario);
  j["playbook_steps"] = str(in.playbookSteps);
  j["lead_nickname"] = str(in.leadNickname);
  j["lead_channel"] = str(in.leadChannel);
  j["lead_intent_level"] = "medium";
  j["service_offer"] = str(in.serviceOffer);
  j["lead_context"] = str(in.leadContext);
  return postIn<DeliveryBootstrapResult>(QStringLiteral("/delivery-bootstrap"), j);
}

SaaSCall<Json> SaaSService::getDashboard() {
  return getIn<Json>(QStringLiteral("/dashboard"));
}

SaaSCall<BillingSummary> SaaSService::getBillingSummary() {
  return getIn<BillingSummary>(QStringLiteral("/billing"));
}

SaaSCall<Json> SaaSService::getWorkspaceModelBinding() {
  return getIn<Json>(QStringLiteral("/model-binding"));
}

SaaSCall<Json> SaaSService::updateWorkspaceModelBinding(const ModelBindingInput& b) {
  Json j = Json::object();
  j["provider"] = str(b.provider);
  j["base_url"] = str(b.baseUrl);
  j["api_key"] = str(b.apiKey);
  j["default_model"] = str(b.defaultModel);
  j["available_models"] = str(b.availableModels);
  j["routing_mode"] = str(b.routingMode);
  j["status"] = str(b.status);
  return patchIn<Json>(QStringLiteral("/model-binding"), j);
}

}  // namespace orbilune::app::services
