/*
 * Signs users up and in against the official account service and copies its answer into local
 * rows. Register and login each check their configured URL, start one time budget, post through
 * callService and fill the gaps in the decoded reply. Both then hand it to upsertOfficialSession,
 * which finds or makes the user and the workspace, syncs the subscription and the model binding,
 * and creates the local session last. The order matters, since later rows need the IDs of earlier
 * ones and a token is issued only once both syncs have succeeded.
 */
#include "internal/service/workspace/access/official_accounts.h"

#include <algorithm>

#include "internal/errors/refusal.h"
#include "internal/service/workspace/access/workspace_access.h"
#include "internal/service/workspace/model/model_binding_service.h"
#include "pkg/platform/format.h"
#include "pkg/platform/json/util.h"
#include "pkg/platform/text.h"
#include "pkg/platform/utf8.h"

namespace orbilune::service::workspace::access {

using orbilune::model::DateTime;
using platform::Context;
using platform::Result;

namespace {

constexpr std::size_t kMinOfficialPasswordBytes = 8;
// Stored in PasswordHash of a user made here in place of a hash, so nothing derived from the
// password reaches the row.
constexpr std::string_view kOfficialPasswordMarker = "official-auth";

std::string trimmed(std::string_view s) { return std::string(platform::trimSpace(s)); }

// Only a truly empty value gives way to the fallback; one made of blanks is kept, so callers trim
// first where blanks should count as missing.
std::string orElse(std::string value, std::string_view fallback) {
  return value.empty() ? std::string(fallback) : std::move(value);
}

// Names no limits, so syncOfficialSubscription fills them from the plan's numbers: "starter" ends
// up with 30, 100 and 200, "free" with 20, 50 and 50.
OfficialAuthSubscription defaultSubscription(std::string plan, std::string status) {
  return {.plan = std::move(plan), .status = std::move(status), .billingCycle = "monthly"};
}

// The service's refusal passed on with its status when the route can answer
// with it; any other status is the service's fault, a bad gateway.
platform::Error passedOn(int status, std::string text) {
  if (status >= 400 && status <= 599) return errors::passedThrough(status, std::move(text));
  return errors::upstreamFailure(std::move(text));
}

}  // namespace

// The "free" case must come first, because planDefaults treats an unknown key as starter and would
// give it 30, 100 and 200.
PlanDefaults officialPlanDefaults(std::string_view plan) {
  if (plan == "free") return {.monthlyPrice = 0, .contentPlanLimit = 20, .aiExecutionLimit = 50, .leadLimit = 50};
  return planDefaults(plan);
}

// client_ is built from the member options_, not from the moved-from parameter, which works
// because options_ is declared first in the class.
OfficialAccountService::OfficialAccountService(Options options)
    : options_(std::move(options)), client_(options_.client) {}

// Turns the outcome of one post into a decoded reply or an error the route can answer with: a
// refused URL is a server fault, transport, redirect and parse failures are upstream failures, and
// a 4xx or 5xx keeps its status.
Result<OfficialAuthResponse> OfficialAccountService::callService(const Context& ctx, const OfficialClient::Road& road,
                                                                 const std::string& url, const std::string& body,
                                                                 std::string_view action) const {
  // The password and the api_key would travel in the clear.
  if (!officialURLCarriesSecretsSafely(url)) {
    return platform::fail(errors::serverFault(
        platform::sprintf("official %s URL must use https (plain http only to a loopback host)", action)));
  }
  auto reply = client_.post(ctx, road, url, body);
  if (!reply) {
    return platform::fail(
        errors::upstreamFailure(platform::sprintf("official %s request failed: %s", action, reply.error().message())));
  }
  // OfficialClient does not follow redirects, so a 3xx arrives here as an ordinary reply and has
  // to be turned into a failure.
  if (reply->status >= 300 && reply->status <= 399) {
    return platform::fail(errors::upstreamFailure(
        platform::sprintf("official %s request failed: unexpected redirect (status %d)", action, reply->status)));
  }
  if (reply->status < 200 || reply->status > 299) {
    std::string text = extractOfficialError(reply->body);
    if (text.empty()) text = platform::sprintf("official %s failed with status %d", action, reply->status);
    return platform::fail(passedOn(reply->status, std::move(text)));
  }
  auto decoded = decodeOfficialAuthResponse(reply->body);
  if (!decoded) {
    return platform::fail(errors::upstreamFailure(
        platform::sprintf("failed to parse official %s response: %s", action, decoded.error().message())));
  }
  // Either name for the token will do, and token wins when both are set. Without one the reply is
  // used as decoded.
  const std::string token = decoded->token.empty() ? decoded->accessToken : decoded->token;
  // Runs on the same road, so these reads share the time the post left over. A failed read does
  // not fail the sign-in.
  if (!token.empty()) client_.enrichOfficialAccount(ctx, road, token, *decoded);
  return decoded;
}

Result<AuthResult> OfficialAccountService::registerWithOfficialAccount(const Context& ctx,
                                                                       const SignUpFields& asReceived) const {
  const std::string url = trimmed(client_.config().register_url);
  if (url.empty()) return platform::fail(errors::unavailable("official auth register URL is not configured"));
  const std::string email = normalizeEmail(asReceived.email);
  const std::string name = trimmed(asReceived.name);
  std::string workspaceName = trimmed(asReceived.workspaceName);
  if (name.empty() || email.empty() || asReceived.password.size() < kMinOfficialPasswordBytes) {
    return platform::fail(errors::badInput("name, email and password with at least 8 characters are required"));
  }
  if (workspaceName.empty()) workspaceName = name + " Workspace";

  const nlohmann::json body{{"email", email},
                            {"name", name},
                            {"password", asReceived.password},
                            {"product_code", client_.config().product_code},
                            {"workspace_name", workspaceName}};
  // The time budget starts here and covers the post and the follow-up reads together, not each one
  // separately.
  const auto road = client_.startRoad();
  auto reply = callService(ctx, road, url, platform::json::dumpJson(body), "register");
  if (!reply) return platform::fail(reply.error());
  if (reply->user.email.empty()) reply->user.email = email;
  if (reply->user.name.empty()) reply->user.name = name;
  if (reply->workspaceName.empty()) reply->workspaceName = workspaceName;
  // A blank status replaces the whole subscription, not just the status: plan "pro" without a
  // status is stored as "starter", "trialing" with the starter limits.
  if (platform::trimSpace(reply->subscription.status).empty()) {
    reply->subscription = defaultSubscription("starter", "trialing");
  }
  return upsertOfficialSession(ctx, email, *reply);
}

// Follows the same path as registration with other fallbacks: the email stands in for a missing
// name, and a subscription without a status becomes plan "free", status "free".
Result<AuthResult> OfficialAccountService::loginWithOfficialAccountV2(const Context& ctx, const std::string& email,
                                                                      const std::string& password) const {
  const std::string url = trimmed(client_.config().login_url);
  if (url.empty()) return platform::fail(errors::unavailable("official auth login URL is not configured"));
  const nlohmann::json body{{"email", email}, {"password", password}, {"product_code", client_.config().product_code}};
  const auto road = client_.startRoad();
  auto reply = callService(ctx, road, url, platform::json::dumpJson(body), "login");
  if (!reply) return platform::fail(reply.error());
  if (reply->user.email.empty()) reply->user.email = email;
  if (reply->user.name.empty()) reply->user.name = email;
  if (platform::trimSpace(reply->subscription.status).empty())
    reply->subscription = defaultSubscription("free", "free");
  return upsertOfficialSession(ctx, email, *reply);
}

// The local user is looked up by the email argument, not by the one in the reply. One now serves
// all rows written here, so their times agree.
Result<AuthResult> OfficialAccountService::upsertOfficialSession(const Context& ctx, const std::string& email,
                                                                 const OfficialAuthResponse& reply) const {
  const DateTime now = DateTime::nowUTC(*options_.clock);
  const std::string name = orElse(trimmed(reply.user.name), email);

  auto found = options_.users->GetByEmail(ctx, email);
  if (!found) return platform::fail(found.error());
  orbilune::model::User user;
  if (!*found) {
    user = {.ID = platform::newUUIDv4(),
            .Email = email,
            .Name = name,
            .PasswordHash = std::string(kOfficialPasswordMarker),
            .CreatedAt = now,
            .UpdatedAt = now};
    if (auto r = options_.users->Create(ctx, user); !r) return platform::fail(r.error());
  } else {
    user = std::move(**found);
    if (user.Name != name) {
      // Edited on a copy, so that when Save fails the session and the AuthResult carry the name
      // still stored.
      orbilune::model::User renamed = user;
      renamed.Name = name;
      renamed.UpdatedAt = now;
      // The name follows the service; a failure here does not stop the sign-in.
      if (options_.users->Save(ctx, renamed)) user = std::move(renamed);
    }
  }

  std::optional<orbilune::model::Workspace> workspace;
  const std::string wantedID = trimmed(reply.workspaceID);
  if (!wantedID.empty()) {
    auto got = options_.workspaces->GetByID(ctx, wantedID);
    if (!got) return platform::fail(got.error());
    workspace = std::move(*got);
  } else {
    auto mine = options_.workspaces->ListForUser(ctx, user.ID);
    if (!mine) return platform::fail(mine.error());
    // Takes the smallest ID by string order, so the choice does not depend on the order of the
    // list. An empty list leaves workspace unset and leads to creation below.
    const auto lowest =
        std::min_element(mine->begin(), mine->end(), [](const auto& a, const auto& b) { return a.ID < b.ID; });
    if (lowest != mine->end()) workspace = std::move(*lowest);
  }
  if (!workspace) {
    // Reusing the service's ID lets the next sign-in with that ID find this row through GetByID
    // instead of making another.
    orbilune::model::Workspace made{.ID = wantedID.empty() ? platform::newUUIDv4() : wantedID,
                                    .Name = orElse(trimmed(reply.workspaceName), "Official Workspace"),
                                    .OwnerID = user.ID,
                                    .Plan = orElse(reply.subscription.plan, "starter"),
                                    .CreatedAt = now,
                                    .UpdatedAt = now};
    orbilune::model::WorkspaceMember owner{.WorkspaceID = made.ID, .UserID = user.ID, .Role = "owner", .JoinedAt = now};
    if (auto r = options_.workspaces->CreateWithOwner(ctx, made, owner); !r) return platform::fail(r.error());
    workspace = std::move(made);
  }

  if (auto r = syncOfficialSubscription(ctx, workspace->ID, reply.subscription, now); !r) {
    return platform::fail(r.error());
  }
  if (auto r = syncOfficialModelGateway(ctx, workspace->ID, reply, now); !r) return platform::fail(r.error());
  auto token = options_.access->createSession(ctx, user);
  if (!token) return platform::fail(token.error());
  return AuthResult{
      .token = std::move(*token), .user = std::move(user), .workspace = std::move(*workspace), .official = true};
}

// Overwrites plan, status, cycle, price and limits at each sign-in, so a local change to them
// lasts only until the next one. An empty plan, status or cycle becomes "starter", "active" or
// "monthly".
Result<void> OfficialAccountService::syncOfficialSubscription(const Context& ctx, const std::string& workspaceID,
                                                              const OfficialAuthSubscription& given,
                                                              const DateTime& now) const {
  const std::string plan = orElse(given.plan, "starter");
  const PlanDefaults numbers = officialPlanDefaults(plan);
  auto stored = options_.subscriptions->GetByWorkspace(ctx, workspaceID);
  if (!stored) return platform::fail(stored.error());
  const bool existed = stored->has_value();
  // A stored row keeps its ID, CreatedAt and billing period; only a new one gets the period from
  // now to a calendar month later.
  orbilune::model::Subscription row = existed ? std::move(**stored)
                                              : orbilune::model::Subscription{.ID = platform::newUUIDv4(),
                                                                              .WorkspaceID = workspaceID,
                                                                              .CurrentPeriodStart = now,
                                                                              .CurrentPeriodEnd = addCalendarMonth(now),
                                                                              .CreatedAt = now};
  row.Plan = plan;
  row.Status = orElse(given.status, "active");
  row.BillingCycle = orElse(given.billingCycle, "monthly");
  row.MonthlyPrice = numbers.monthlyPrice;
  row.Currency = "CNY";
  // A positive limit from the service wins; zero or less counts as not given. With plan "free" and
  // only a content limit of 100 sent, the row gets 100, 50 and 50.
  row.ContentPlanLimit = given.contentPlanLimit > 0 ? given.contentPlanLimit : numbers.contentPlanLimit;
  row.AIExecutionLimit = given.aiExecutionLimit > 0 ? given.aiExecutionLimit : numbers.aiExecutionLimit;
  row.LeadLimit = given.leadLimit > 0 ? given.leadLimit : numbers.leadLimit;
  row.UpdatedAt = now;
  return existed ? options_.subscriptions->Save(ctx, row) : options_.subscriptions->Create(ctx, row);
}

// Lays the service's gateway settings over the workspace's binding. An empty field keeps the
// stored value, or the default one in a new binding, so the service can change a setting this way
// but not clear it.
Result<void> OfficialAccountService::syncOfficialModelGateway(const Context& ctx, const std::string& workspaceID,
                                                              const OfficialAuthResponse& reply,
                                                              const DateTime& now) const {
  const OfficialModelGateway& gw = reply.modelGateway;
  const std::string key = trimmed(gw.apiKey.empty() ? reply.apiKey : gw.apiKey);
  const std::string provider = trimmed(gw.provider);
  const std::string baseURL = trimmed(gw.baseURL);
  const std::string defaultModel = trimmed(gw.defaultModel);
  const std::string models = trimmed(gw.availableModels);
  // A routing mode or status alone is no gateway.
  if (key.empty() && provider.empty() && baseURL.empty() && defaultModel.empty() && models.empty()) return {};

  auto stored = options_.bindings->GetByWorkspace(ctx, workspaceID);
  if (!stored) return platform::fail(stored.error());
  const bool existed = stored->has_value();
  orbilune::model::WorkspaceModelBinding binding =
      existed ? std::move(**stored) : options_.modelBindings->newDefaultWorkspaceModelBinding(workspaceID, now);
  const auto take = [](std::string& field, const std::string& value) {
    if (!value.empty()) field = value;
  };
  take(binding.Provider, provider);
  take(binding.BaseURL, baseURL);
  // Sealed before it touches the binding, and a failure returns before any write, so the stored
  // row keeps its old key.
  if (!key.empty()) {
    auto sealed = options_.modelBindings->sealBindingKey(key);
    if (!sealed) return platform::fail(platform::errorf("seal api key: %w", sealed.error()));
    binding.APIKey = std::move(*sealed);
  }
  take(binding.DefaultModel, defaultModel);
  take(binding.AvailableModels, models);
  take(binding.RoutingMode, trimmed(gw.routingMode));
  take(binding.Status, trimmed(gw.status));
  binding.UpdatedAt = now;
  return existed ? options_.bindings->Save(ctx, binding) : options_.bindings->Create(ctx, binding);
}

}  // namespace orbilune::service::workspace::access
