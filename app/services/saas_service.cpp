/*
 * Turns each SaaSService method into one HTTP request and reads the reply's data member as the
 * type the method promises. A method puts its arguments into a JSON body or query and passes them
 * with its route row to send, which lets pathOf build the path, calls api_ and has Reply<T> choose
 * the reader. Failures arrive inside the returned call as a SaaSError: no workspace or a bad id
 * before anything is sent, a request error from the client, or a type error when the data has the
 * wrong shape. The workspace and the token come from authState_ at the start of a call, so the
 * service keeps no copy of the session. Only ensureWorkspaceSession runs requests one after the
 * other, and it gives api_ the token first.
 */
#include "app/services/saas_service.h"

#include <QUrl>

#include <utility>

namespace orbilune::app::services {

namespace {

using core::Json;
using models::Read;

// Qt holds text as UTF-16 and the JSON strings are std::string; toStdString converts to UTF-8, so
// Chinese text survives.
std::string str(const QString& text) { return text.toStdString(); }

// For a reply that arrived but cannot be read as the promised type; the ApiError part stays empty
// because the request itself went through.
SaaSError typeError(const std::string& what) {
  return {SaaSError::Kind::Type, {}, QString::fromStdString(what)};
}

// Keeps the client's error whole, so a caller can still tell the causes apart; the text member
// stays empty.
SaaSError requestError(const ApiError& error) { return {SaaSError::Kind::Request, error, {}}; }

// The body's data member; null when the body or the member is absent (or
// null).
const Json* dataMember(const Json& body) {
  // A body that is a list or a bare text counts as having no data, not as an error.
  if (!body.is_object()) return nullptr;
  auto it = body.find("data");
  if (it == body.end() || it->is_null()) return nullptr;
  // Points into body, so it may be used only while the outcome holding that body lives.
  return &*it;
}

// The data as an object. Missing data reads as {}, so {"data": null} succeeds, while {"data": []}
// is a type error.
std::expected<Json, SaaSError> dataObject(const ApiCall::Outcome& o) {
  if (!o) return std::unexpected(requestError(o.error()));
  const Json* data = dataMember(o->data);
  if (!data) return Json::object();
  if (!data->is_object()) return std::unexpected(typeError("data is not an object: " + std::string(data->type_name())));
  // A copy, since the outcome is const and the result outlives it.
  return *data;
}

// With missing data the record is read from {}, so whether that succeeds depends on what
// readRecord accepts for T.
template <class T>
std::expected<T, SaaSError> readOne(const ApiCall::Outcome& o) {
  auto data = dataObject(o);
  if (!data) return std::unexpected(data.error());
  Read<T> record = models::readRecord<T>(*data);
  if (!record) return std::unexpected(typeError(record.error()));
  return std::move(*record);
}

// The data list; a record list fails on an item that is not an object, a
// raw list (JsonList) drops it.
template <class T>
std::expected<std::vector<T>, SaaSError> readList(const ApiCall::Outcome& o) {
  if (!o) return std::unexpected(requestError(o.error()));
  std::vector<T> out;
  const Json* data = dataMember(o->data);
  // No data is an empty list and not a failure, so callers need no case of their own for it.
  if (!data) return out;
  if (!data->is_array()) return std::unexpected(typeError("data is not a list: " + std::string(data->type_name())));
  out.reserve(data->size());
  for (const Json& element : *data) {
    // Has to be if constexpr: for T = Json the record branch must not be compiled at all. For the
    // data [{"id": "a"}, 7] this branch gives one item, while the other one fails the whole list
    // at 7.
    if constexpr (std::is_same_v<T, Json>) {
      if (element.is_object()) out.push_back(element);
    } else {
      if (!element.is_object()) {
        return std::unexpected(typeError("a list element is not an object: " + std::string(element.type_name())));
      }
      Read<T> record = models::readRecord<T>(element);
      // One unreadable record fails the call; the records read before it are thrown away, so a
      // caller never takes a partial list for a full one.
      if (!record) return std::unexpected(typeError(record.error()));
      out.push_back(std::move(*record));
    }
  }
  return out;
}

// Looks only at whether the request succeeded; the body is ignored, so a reply with no data or odd
// data still counts as success.
std::expected<Nothing, SaaSError> readNothing(const ApiCall::Outcome& o) {
  if (!o) return std::unexpected(requestError(o.error()));
  return Nothing{};
}

// Finishes a new call with read(outcome) once the request is over.
template <class T, class F>
SaaSCall<T> chain(const ApiCall& call, F read) {
  // The callback keeps a copy of the completer while the caller gets its pending side, so the
  // result has a place to go after this function has returned. T is named by the caller because it
  // cannot be deduced from read.
  core::Completer<T, SaaSError> done;
  call.then([done, read = std::move(read)](const ApiCall::Outcome& o) mutable { done.complete(read(o)); });
  return done.pending();
}

template <class T>
SaaSCall<T> record(const ApiCall& call) {
  return chain<T>(call, &readOne<T>);
}

template <class T>
SaaSCall<std::vector<T>> list(const ApiCall& call) {
  return chain<std::vector<T>>(call, &readList<T>);
}

SaaSCall<Json> map(const ApiCall& call) { return chain<Json>(call, &dataObject); }

// The data of a reply read as T: a list, a bare object, or a record.
template <class T>
struct Reply {
  // The general case, a record. Reply is a struct because C++ allows partial specialization,
  // needed for every std::vector<T>, for class templates but not for functions.
  static SaaSCall<T> read(const ApiCall& call) { return record<T>(call); }
};
// Also takes std::vector<Json>, for which readList drops items that are not objects.
template <class T>
struct Reply<std::vector<T>> {
  static SaaSCall<std::vector<T>> read(const ApiCall& call) { return list<T>(call); }
};
// Without this case Json would go to readRecord as if it were a record type with a field table.
template <>
struct Reply<Json> {
  static SaaSCall<Json> read(const ApiCall& call) { return map(call); }
};
template <>
struct Reply<Nothing> {
  static SaaSCall<Nothing> read(const ApiCall& call) { return chain<Nothing>(call, &readNothing); }
};

// A call that is over before it starts: the caller handles a bad id or a missing workspace through
// the same type as a failed request, and nothing is sent.
template <class T>
SaaSCall<T> failed(SaaSError error) {
  return SaaSCall<T>::done(std::unexpected(std::move(error)));
}

// An empty value gives no parameter at all, so listLeads("") asks for the leads without a brand_id
// instead of sending brand_id with nothing in it.
QueryParameters filter(const char* key, const QString& value) {
  if (value.isEmpty()) return {};
  return {{QString::fromLatin1(key), value}};
}

// Keeps "not given" apart from "set to empty": nullopt becomes null, an empty text becomes "".
Json optionalText(const std::optional<QString>& text) { return text ? Json(str(*text)) : Json(nullptr); }

}  // namespace

// Outside the unnamed namespace, so other code can use the same wording that pathOf puts into its
// NoWorkspace error.
QString noWorkspaceText() { return QStringLiteral("当前没有可用的 workspace"); }

// Goes through the models' own date rule, so dates in bodies built by hand have the same form as
// that rule writes elsewhere.
Json dateJson(const std::optional<QDateTime>& date) { return models::rules::date.write(date); }

// --- the service -------------------------------------------------------------

SaaSService::SaaSService(ApiService& api, std::function<AuthState()> authState, SaaSOptions options)
    : api_(api), authState_(std::move(authState)), options_(options) {}

// Fills the ":name" segments of a route. With workspace "w1" and args {"a/b"},
// "/api/saas/workspaces/:workspaceId/leads/:leadId" becomes "/api/saas/workspaces/w1/leads/a%2Fb".
// Fails without sending anything when the workspace is missing or an id cannot be a segment.
std::expected<QString, SaaSError> SaaSService::pathOf(const SaaSRoute& route,
                                                      std::initializer_list<QString> args) const {
  // Checked only where Qt asserts are on. The loop below takes arguments with no bounds check, so
  // the count must match the route's path.
  Q_ASSERT_X(int(args.size()) == pathArgumentCount(route), "SaaSService", "one argument per path parameter");
  QString workspace;
  // Account routes and the workspace list skip this, which lets them run before a workspace is
  // known.
  if (route.inWorkspace()) {
    const AuthState state = authState_();
    if (state.workspace) workspace = state.workspace->id;
    if (workspace.isEmpty()) return std::unexpected(SaaSError{SaaSError::Kind::NoWorkspace, {}, noWorkspaceText()});
  }
  const QString* next = args.begin();
  QString out;
  for (const QString& segment : QString::fromUtf8(route.path.data(), qsizetype(route.path.size())).split('/')) {
    // The path starts with "/", so split gives an empty first part; keeping it would make the
    // result begin with "//".
    if (segment.isEmpty()) continue;
    out += QLatin1Char('/');
    if (!segment.startsWith(QLatin1Char(':'))) {
      out += segment;
      continue;
    }
    // The workspace is matched by its name and uses up no argument; each other parameter takes the
    // next one, from left to right.
    const QString& value = segment == QLatin1String(":workspaceId") ? workspace : *next++;
    // Such an id would reach another route: "" drops the segment, and the
    // client resolves "." and ".." (even encoded) as steps through the path.
    if (value.isEmpty() || value == QLatin1String(".") || value == QLatin1String("..")) {
      return std::unexpected(SaaSError{SaaSError::Kind::BadId, {}, QStringLiteral("invalid id for %1: \"%2\"")
                                                                        .arg(segment.mid(1), value)});
    }
    // The encoded bytes are plain ASCII, so fromLatin1 loses nothing.
    out += QString::fromLatin1(QUrl::toPercentEncoding(value));
  }
  return out;
}

// The one way to the client for every method except getCurrentSession. The route's method decides
// what is used: a Get ignores body, a Post or Patch ignores query. T alone selects the reader, so
// changing a method's return type also changes how its reply is checked.
template <class T>
SaaSCall<T> SaaSService::send(const SaaSRoute& route, std::initializer_list<QString> args, const Json& body,
                              const QueryParameters& query) {
  const auto path = pathOf(route, args);
  if (!path) return failed<T>(path.error());
  CallOptions call;
  // Other routes keep the time-out CallOptions starts with. To give a call the model time-out, set
  // the flag in its table row, not here.
  if (route.modelBacked) call.timeout = options_.modelCallTimeout;
  switch (route.method) {
    case HttpMethod::Get: return Reply<T>::read(api_.get(*path, query, call));
    case HttpMethod::Post: return Reply<T>::read(api_.post(*path, body, call));
    case HttpMethod::Patch: return Reply<T>::read(api_.patch(*path, body, call));
  }
  // Each HttpMethod returns above; a new value needs its own case, or control would reach this
  // point, which is undefined behaviour.
  Q_UNREACHABLE();
}

// Only hands the session back: storing it, and giving its token to the client, is not done here.
SaaSCall<models::AuthSessionSummary> SaaSService::login(const LoginPayload& payload) {
  Json body = Json::object();
  body["email"] = str(payload.email);
  body["password"] = str(payload.password);
  return send<models::AuthSessionSummary>(saasRoute("login"), {}, body);
}

// Does not use send, because the token has to be merged into the data before the record is read.
SaaSCall<models::AuthSessionSummary> SaaSService::getCurrentSession() {
  // Read before the request starts, so a change of the stored token while waiting does not alter
  // the result.
  const QString token = authState_().token;
  // The path is dereferenced unchecked: this route has no parameters and lies outside the
  // workspace, so pathOf has no way to fail on it.
  return chain<models::AuthSessionSummary>(
      api_.get(*pathOf(saasRoute("getCurrentSession"), {})),
      [token](const ApiCall::Outcome& o) -> std::expected<models::AuthSessionSummary, SaaSError> {
        auto data = dataObject(o);
        if (!data) return std::unexpected(data.error());
        Json merged = Json::object();
        merged["token"] = str(token);
        // The reply is laid over the known token, so a token in the reply wins and one it leaves
        // out is filled in. With "t1" stored, the data {"user": {}} is read as {"token": "t1",
        // "user": {}}.
        for (const auto& [key, value] : data->items()) merged[key] = value;
        auto session = models::readRecord<models::AuthSessionSummary>(merged);
        if (!session) return std::unexpected(typeError(session.error()));
        return std::move(*session);
      });
}

// Tries to find a workspace for a session that has none: first from the current session, then from
// the workspace list. Each path ends with a session and none with an error, so a caller must still
// check workspace.id.
SaaSCall<models::AuthSessionSummary> SaaSService::ensureWorkspaceSession(const models::AuthSessionSummary& session) {
  using Result = SaaSCall<models::AuthSessionSummary>;
  if (!session.workspace.id.isEmpty()) return Result::done(session);
  const QString token = session.token.trimmed();
  // Without a token neither request could be made for this user, so the session goes back as it
  // came.
  if (token.isEmpty()) return Result::done(session);
  // Must come before the requests below, which go through api_. It stays set afterwards, even when
  // no workspace is found.
  api_.setAuthToken(token);

  core::Completer<models::AuthSessionSummary, SaaSError> done;
  // The callback uses this to start the second request, so the service has to live until the first
  // reply is in.
  getCurrentSession().then([this, done, session, token](const auto& me) mutable {
    // A failed request and a session without a workspace are treated alike: both move on to the
    // list.
    if (me && !me->workspace.id.isEmpty()) {
      models::AuthSessionSummary out = *me;
      // getCurrentSession fills in the token behind authState_, which may still be an older one or
      // none; the token used here has to replace it.
      out.token = token;
      done.complete(std::move(out));
      return;
    }
    listWorkspaces().then([done, session, token](const auto& workspaces) mutable {
      if (workspaces && !workspaces->empty()) {
        // Takes the first workspace in the server's order. The user comes from the session passed
        // in, since the reply to the first request may have been an error.
        done.complete(models::AuthSessionSummary{token, session.user, workspaces->front()});
      } else {
        done.complete(session);
      }
    });
  });
  return done.pending();
}

// Sends the request and no more; neither the token in api_ nor the one behind authState_ is
// cleared here.
SaaSCall<Nothing> SaaSService::logout() {
  return send<Nothing>(saasRoute("logout"));
}

SaaSCall<std::vector<models::WorkspaceSummary>> SaaSService::listWorkspaces() {
  return send<std::vector<models::WorkspaceSummary>>(saasRoute("listWorkspaces"));
}

// --- brands ------------------------------------------------------------------

namespace {
// Shared by create and update, so an update sends all four values; to change one, pass the other
// three as they are now.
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
  return send<std::vector<models::BrandItem>>(saasRoute("listBrands"));
}

SaaSCall<models::BrandItem> SaaSService::createBrand(const QString& name, const QString& platform,
                                                     const QString& positioning, const QString& audience) {
  return send<models::BrandItem>(saasRoute("createBrand"), {}, brandBody(name, platform, positioning, audience));
}

SaaSCall<models::BrandItem> SaaSService::updateBrand(const QString& id, const QString& name, const QString& platform,
                                                     const QString& positioning, const QString& audience) {
  return send<models::BrandItem>(saasRoute("updateBrand"), {id}, brandBody(name, platform, positioning, audience));
}

// --- content plans and assets ---------------------------------------------------

SaaSCall<std::vector<models::ContentPlanItem>> SaaSService::listContentPlans(const QString& brandId) {
  // The nullptr only fills the body's place, which comes before the query in send; a Get does not
  // use it.
  return send<std::vector<models::ContentPlanItem>>(saasRoute("listContentPlans"), {}, nullptr, filter("brand_id", brandId));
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
  // Neither this nor the date is a parameter here; updateContentPlan is the method that takes
  // both.
  body["assignee_role_id"] = "";
  body["scheduled_at"] = nullptr;
  return send<models::ContentPlanItem>(saasRoute("createContentPlan"), {}, body);
}

SaaSCall<models::ContentPlanItem> SaaSService::updateContentPlan(const QString& id, const QString& title,
                                                                 const QString& platform, const QString& contentType,
                                                                 const QString& goal, const QString& status,
                                                                 const QString& assigneeRoleId,
                                                                 const std::optional<QDateTime>& scheduledAt) {
  // brand_id and source are not sent, so a plan's brand and source cannot be changed through this
  // call. The other values go out in full each time.
  Json body = Json::object();
  body["title"] = str(title);
  body["platform"] = str(platform);
  body["content_type"] = str(contentType);
  body["goal"] = str(goal);
  body["status"] = str(status);
  body["assignee_role_id"] = str(assigneeRoleId);
  body["scheduled_at"] = dateJson(scheduledAt);
  return send<models::ContentPlanItem>(saasRoute("updateContentPlan"), {id}, body);
}

SaaSCall<std::vector<models::ContentAssetItem>> SaaSService::listContentAssets(const QString& planId) {
  return send<std::vector<models::ContentAssetItem>>(saasRoute("listContentAssets"), {}, nullptr, filter("plan_id", planId));
}

SaaSCall<models::ContentAssetItem> SaaSService::createContentAsset(const QString& brandId, const QString& planId,
                                                                   const QString& title, const QString& outline,
                                                                   const QString& body, const QString& coverText,
                                                                   const QString& tags, const QString& status) {
  // Named j because body is already a parameter, the asset's text.
  Json j = Json::object();
  j["brand_id"] = str(brandId);
  j["plan_id"] = str(planId);
  j["title"] = str(title);
  j["outline"] = str(outline);
  j["body"] = str(body);
  j["cover_text"] = str(coverText);
  j["tags"] = str(tags);
  j["status"] = str(status);
  return send<models::ContentAssetItem>(saasRoute("createContentAsset"), {}, j);
}

SaaSCall<models::ContentAssetItem> SaaSService::updateContentAsset(const QString& id,
                                                                   const ContentAssetUpdate& update) {
  // Unset members are sent as null, not left out: with only title set to "A" the body starts as
  // title "A", outline null, body null. Unlike the other updates, a caller can therefore set just
  // the values it wants to change.
  Json j = Json::object();
  j["title"] = optionalText(update.title);
  j["outline"] = optionalText(update.outline);
  j["body"] = optionalText(update.body);
  j["cover_text"] = optionalText(update.coverText);
  j["tags"] = optionalText(update.tags);
  j["review"] = optionalText(update.review);
  j["status"] = optionalText(update.status);
  j["published_at"] = dateJson(update.publishedAt);
  return send<models::ContentAssetItem>(saasRoute("updateContentAsset"), {id}, j);
}

// Its row is marked as model-backed, so send gives it the longer-running call's own time-out
// setting, modelCallTimeout.
SaaSCall<models::ContentAssetItem> SaaSService::generateContentAsset(const QString& brandId, const QString& planId,
                                                                     const QString& kind, const QString& direction) {
  Json j = Json::object();
  j["brand_id"] = str(brandId);
  j["plan_id"] = str(planId);
  j["role_id"] = "";
  j["kind"] = str(kind);
  j["direction"] = str(direction);
  return send<models::ContentAssetItem>(saasRoute("generateContentAsset"), {}, j);
}

// --- leads -------------------------------------------------------------------

namespace {
// The keys an update sends, after the create-only ones.
void leadFields(Json& j, const LeadInput& lead) {
  // Adds to an object the caller has made, so createLead can send these ten keys along with its
  // own three.
  j["nickname"] = str(lead.nickname);
  j["intent_level"] = str(lead.intentLevel);
  j["status"] = str(lead.status);
  j["deal_stage"] = str(lead.dealStage);
  // Not passed through str, so it keeps its own type in the JSON instead of becoming text.
  j["deal_value"] = lead.dealValue;
  j["offer"] = str(lead.offer);
  j["lost_reason"] = str(lead.lostReason);
  j["contact"] = str(lead.contact);
  j["notes"] = str(lead.notes);
  j["next_follow_up_at"] = dateJson(lead.nextFollowUpAt);
}
}  // namespace

SaaSCall<std::vector<models::LeadItem>> SaaSService::listLeads(const QString& brandId) {
  return send<std::vector<models::LeadItem>>(saasRoute("listLeads"), {}, nullptr, filter("brand_id", brandId));
}

SaaSCall<models::LeadItem> SaaSService::createLead(const LeadInput& lead) {
  Json j = Json::object();
  j["brand_id"] = str(lead.brandId);
  j["source_asset_id"] = str(lead.sourceAssetId);
  j["channel"] = str(lead.channel);
  leadFields(j, lead);
  return send<models::LeadItem>(saasRoute("createLead"), {}, j);
}

// brandId, sourceAssetId and channel of the input are ignored here; they are sent only when a lead
// is created.
SaaSCall<models::LeadItem> SaaSService::updateLead(const QString& id, const LeadInput& lead) {
  Json j = Json::object();
  leadFields(j, lead);
  return send<models::LeadItem>(saasRoute("updateLead"), {id}, j);
}

SaaSCall<GeneratedLeadReply> SaaSService::generateLeadReply(const QString& leadId, const QString& goal, bool persist,
                                                            const std::optional<QDateTime>& nextFollowUpAt,
                                                            const QString& nextFollowUpStatus) {
  // The follow-up date and status are sent whatever persist says; what they do without it is up to
  // the server.
  Json j = Json::object();
  j["lead_id"] = str(leadId);
  j["role_id"] = "";
  j["goal"] = str(goal);
  j["persist"] = persist;
  j["next_follow_up_at"] = dateJson(nextFollowUpAt);
  j["next_follow_up_status"] = str(nextFollowUpStatus);
  return send<GeneratedLeadReply>(saasRoute("generateLeadReply"), {}, j);
}

// --- playbooks -----------------------------------------------------------------

SaaSCall<std::vector<PlaybookItem>> SaaSService::listPlaybooks() {
  return send<std::vector<PlaybookItem>>(saasRoute("listPlaybooks"));
}

SaaSCall<PlaybookItem> SaaSService::createPlaybook(const QString& name, const QString& scenario,
                                                   const QString& steps) {
  Json j = Json::object();
  j["name"] = str(name);
  j["scenario"] = str(scenario);
  j["steps"] = str(steps);
  // A new playbook starts with this status; updatePlaybook can set another.
  j["status"] = "active";
  return send<PlaybookItem>(saasRoute("createPlaybook"), {}, j);
}

SaaSCall<PlaybookItem> SaaSService::updatePlaybook(const QString& id, const QString& name, const QString& scenario,
                                                   const QString& steps, const QString& status) {
  Json j = Json::object();
  j["name"] = str(name);
  j["scenario"] = str(scenario);
  j["steps"] = str(steps);
  j["status"] = str(status);
  return send<PlaybookItem>(saasRoute("updatePlaybook"), {id}, j);
}

SaaSCall<std::vector<PlaybookRunItem>> SaaSService::listPlaybookRuns() {
  return send<std::vector<PlaybookRunItem>>(saasRoute("listPlaybookRuns"));
}

SaaSCall<PlaybookRunItem> SaaSService::createPlaybookRun(const QString& playbookId, const QString& operatorName,
                                                         const QString& input, const QString& output,
                                                         const QString& review, const QString& status) {
  // Records a run whose output the caller already has; executePlaybook is the call that has the
  // server produce one.
  Json j = Json::object();
  j["playbook_id"] = str(playbookId);
  // operator is a C++ keyword, hence the parameter's different name.
  j["operator"] = str(operatorName);
  j["input"] = str(input);
  j["output"] = str(output);
  j["review"] = str(review);
  j["status"] = str(status);
  return send<PlaybookRunItem>(saasRoute("createPlaybookRun"), {}, j);
}

SaaSCall<PlaybookRunItem> SaaSService::updatePlaybookRun(const QString& id, const QString& output,
                                                         const QString& review, const QString& status) {
  // Leaves out the playbook, operator and input, so what was run stays as created and only the
  // outcome can change.
  Json j = Json::object();
  j["output"] = str(output);
  j["review"] = str(review);
  j["status"] = str(status);
  return send<PlaybookRunItem>(saasRoute("updatePlaybookRun"), {id}, j);
}

SaaSCall<PlaybookRunItem> SaaSService::executePlaybook(const QString& playbookId, const QString& input) {
  Json j = Json::object();
  j["playbook_id"] = str(playbookId);
  // Fixed here, while createPlaybookRun lets its caller name the operator.
  j["operator"] = "founder";
  j["input"] = str(input);
  j["role_id"] = "";
  return send<PlaybookRunItem>(saasRoute("executePlaybook"), {}, j);
}

// --- delivery, dashboard, billing, model binding ----------------------------------

SaaSCall<DeliveryBootstrapResult> SaaSService::bootstrapDelivery(const DeliveryBootstrapInput& in) {
  // Brand, plan, playbook and first lead travel in one request, so the caller has no chain of
  // calls to undo halfway. The content type and the intent level are fixed and not part of the
  // input.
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
  return send<DeliveryBootstrapResult>(saasRoute("bootstrapDelivery"), {}, j);
}

// Handed on as raw JSON: missing data arrives as {}, so callers must expect absent keys.
SaaSCall<Json> SaaSService::getDashboard() {
  return send<Json>(saasRoute("getDashboard"));
}

SaaSCall<BillingSummary> SaaSService::getBillingSummary() {
  return send<BillingSummary>(saasRoute("getBillingSummary"));
}

SaaSCall<Json> SaaSService::getWorkspaceModelBinding() {
  return send<Json>(saasRoute("getWorkspaceModelBinding"));
}

SaaSCall<Json> SaaSService::updateWorkspaceModelBinding(const ModelBindingInput& b) {
  Json j = Json::object();
  // All seven keys go out on each update, api_key included, so a blank field is sent as blank and
  // not left out. The available models travel as one text, not as a list.
  j["provider"] = str(b.provider);
  j["base_url"] = str(b.baseUrl);
  j["api_key"] = str(b.apiKey);
  j["default_model"] = str(b.defaultModel);
  j["available_models"] = str(b.availableModels);
  j["routing_mode"] = str(b.routingMode);
  j["status"] = str(b.status);
  return send<Json>(saasRoute("updateWorkspaceModelBinding"), {}, j);
}

SaaSCall<Json> SaaSService::getModelRoutes(const QString& taskType) {
  // Sent even when taskType is empty, unlike the optional ids that go through filter.
  return send<Json>(saasRoute("getModelRoutes"), {}, nullptr, {{QStringLiteral("task_type"), taskType}});
}

// --- social operations -----------------------------------------------------------

SaaSCall<Json> SaaSService::getSocialOpsSummary() { return send<Json>(saasRoute("getSocialOpsSummary")); }

SaaSCall<JsonList> SaaSService::getAIAdvice() { return send<JsonList>(saasRoute("getAIAdvice")); }

SaaSCall<Json> SaaSService::getSocialDataDesk() { return send<Json>(saasRoute("getSocialDataDesk")); }

SaaSCall<JsonList> SaaSService::listTrends(const QueryParameters& query) {
  // The caller's parameters pass through unchanged; empty ones are not dropped as filter would do.
  return send<JsonList>(saasRoute("listTrends"), {}, nullptr, query);
}

SaaSCall<Json> SaaSService::getTrendDistribution(const QueryParameters& query) {
  return send<Json>(saasRoute("getTrendDistribution"), {}, nullptr, query);
}

SaaSCall<Json> SaaSService::getTrendConsole(const QueryParameters& query) {
  return send<Json>(saasRoute("getTrendConsole"), {}, nullptr, query);
}

SaaSCall<Json> SaaSService::refreshTrends(const TrendRefreshRequest& request) {
  // The body comes from the request type's own field table, so a new field is added there and not
  // in this method.
  return send<Json>(saasRoute("refreshTrends"), {}, models::writeRecord(request));
}

SaaSCall<Json> SaaSService::generateFromTrend(const QString& trendId, const TrendContentRequest& request) {
  // The id goes into the path and the request into the body. This row is model-backed, while the
  // one for refreshTrends is not.
  return send<Json>(saasRoute("generateFromTrend"), {trendId}, models::writeRecord(request));
}

SaaSCall<Json> SaaSService::generateVideoFactory(const VideoFactoryRequest& request) {
  return send<Json>(saasRoute("generateVideoFactory"), {}, models::writeRecord(request));
}

SaaSCall<JsonList> SaaSService::listPublishJobs(const QueryParameters& query) {
  return send<JsonList>(saasRoute("listPublishJobs"), {}, nullptr, query);
}

SaaSCall<Json> SaaSService::updatePublishJob(const QString& jobId, const PublishJobUpdate& update) {
  return send<Json>(saasRoute("updatePublishJob"), {jobId}, models::writeRecord(update));
}

SaaSCall<Json> SaaSService::submitPublishJob(const QString& jobId, const QString& externalPublishId) {
  Json j = Json::object();
  // The key is left out when there is no id, so the body is then {}.
  if (!externalPublishId.isEmpty()) j["external_publish_id"] = str(externalPublishId);
  return send<Json>(saasRoute("submitPublishJob"), {jobId}, j);
}

SaaSCall<Json> SaaSService::recordPublishMetrics(const QString& jobId, const PublishMetrics& metrics) {
  return send<Json>(saasRoute("recordPublishMetrics"), {jobId}, models::writeRecord(metrics));
}

SaaSCall<JsonList> SaaSService::listPlatformAccounts(const QueryParameters& query) {
  return send<JsonList>(saasRoute("listPlatformAccounts"), {}, nullptr, query);
}

SaaSCall<JsonList> SaaSService::listAgentRoles() { return send<JsonList>(saasRoute("listAgentRoles")); }

SaaSCall<Json> SaaSService::createAgentRole(const AgentRoleInput& role) {
  return send<Json>(saasRoute("createAgentRole"), {}, models::writeRecord(role));
}

// Takes the same input type as createAgentRole, so an update carries the whole role and not just
// the changed values.
SaaSCall<Json> SaaSService::updateAgentRole(const QString& roleId, const AgentRoleInput& role) {
  return send<Json>(saasRoute("updateAgentRole"), {roleId}, models::writeRecord(role));
}

// --- video tasks -------------------------------------------------------------------

SaaSCall<JsonList> SaaSService::listVideoTasks() { return send<JsonList>(saasRoute("listVideoTasks")); }

// An empty jobId ends in a BadId error; with its segment dropped, the path would be that of
// listVideoTasks.
SaaSCall<Json> SaaSService::getVideoTask(const QString& jobId) {
  return send<Json>(saasRoute("getVideoTask"), {jobId});
}

SaaSCall<Json> SaaSService::reviewVideoTaskStage(const QString& jobId, const QString& stage, const QString& status,
                                                 const QString& note) {
  Json j = Json::object();
  j["status"] = str(status);
  j["note"] = str(note);
  // The arguments must stand in the order of the path, job before stage. Both are QString, so
  // swapping them would compile and also pass the count check in pathOf.
  return send<Json>(saasRoute("reviewVideoTaskStage"), {jobId, stage}, j);
}

}  // namespace orbilune::app::services
