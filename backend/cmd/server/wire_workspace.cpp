/*
 * Builds the workspace part of the server in one pass, from the start-up inputs and from the
 * repositories, sealer and live settings that earlier phases left in the components. Construction
 * order is dependency order: the runtime first, then access, billing and key bindings, then the
 * language-model client, sign-in and trends, and last the delivery services that draw on them. The
 * runtime and the hotspot query work without a database; the rest is built only when there is one.
 * Services share their peers through the same pointers, so moving a block above one it reads from
 * would hand it a null.
 */
#include "cmd/server/wire_phases.h"

#include "cmd/server/provider_slot.h"
#include "internal/repository/record_family.h"
#include "internal/service/settings/llm_settings_service.h"
#include "internal/service/workspace/access/auth_service.h"
#include "internal/service/workspace/access/billing_service.h"
#include "internal/service/workspace/access/official_accounts.h"
#include "internal/service/workspace/access/sign_in_limits.h"
#include "internal/service/workspace/access/workspace_access.h"
#include "internal/service/workspace/access/workspace_service.h"
#include "internal/service/workspace/delivery/agent_service_orders.h"
#include "internal/service/workspace/delivery/content_drafts.h"
#include "internal/service/workspace/delivery/dashboard_service.h"
#include "internal/service/workspace/delivery/leads.h"
#include "internal/service/workspace/delivery/model_work.h"
#include "internal/service/workspace/delivery/platform_comments.h"
#include "internal/service/workspace/delivery/playbooks.h"
#include "internal/service/workspace/delivery/publish_jobs.h"
#include "internal/service/workspace/delivery/social_ops.h"
#include "internal/service/workspace/delivery/trend_content.h"
#include "internal/service/workspace/delivery/video_factory.h"
#include "internal/service/workspace/model/external_agent_client.h"
#include "internal/service/workspace/model/model_binding_service.h"
#include "internal/service/workspace/model/model_call_slots.h"
#include "internal/service/workspace/model/usage_recorder.h"
#include "internal/service/workspace/model/workspace_llm.h"
#include "internal/service/workspace/model/workspace_runtime.h"
#include "internal/service/workspace/trends/hotspot_query.h"
#include "internal/service/workspace/trends/trend_refresh.h"
#include "internal/service/workspace/trends/trend_service.h"
#include "pkg/platform/sealer/secret_sealer.h"
#include "pkg/platform/utf8.h"

namespace orbilune::server {

namespace workspace = service::workspace;

namespace {

// The token sent to the allowed external agents: the variable, else the
// configured value, unsealed when sealed; none when neither is set. The
// value itself is never logged.
std::string externalAgentToken(const WiringInputs& in, const platform::Env& env,
                               const platform::sealer::SecretSealer& sealer) {
  // A variable that is set but empty counts as unset, so the configured value still applies.
  if (auto v = env.lookup(workspace::model::kExternalAgentTokenVariable); v && !v->empty()) return *v;
  const std::string& configured = in.config.external_agents.token;
  if (configured.empty()) return {};
  // A plain-text token is still used; the warning names the setting, not its value.
  if (!platform::sealer::SecretSealer::isSealed(configured)) {
    in.logger.warn().msg("external_agents.token is stored in plain text in config.yaml; seal it or set "
                         "ORBILUNE_EXTERNAL_AGENT_TOKEN");
    return configured;
  }
  // A failed unseal ends in an empty token rather than the sealed text, which must not go out as
  // if it were the token. Start-up goes on either way.
  auto plain = sealer.unseal(configured);
  if (!plain) {
    in.logger.warn().err(plain.error()).msg("sealed external_agents.token could not be unsealed; no token is sent");
    return {};
  }
  return std::move(*plain);
}

}  // namespace

// Run this after the phases that fill c.repositories, c.sealer and c.live, since they are read
// here. The components are only read: the new services come back in the slice and the caller puts
// them in place.
WorkspaceSlice wireWorkspace(const WiringInputs& in, const Components& c) {
  const auto env = wiringEnv(in);
  // One wall clock from the environment goes to the services below, so a fake environment moves
  // their time together.
  const std::shared_ptr<const platform::WallClock> wall = env->wall();

  WorkspaceSlice s;
  // Stays above the database check because it needs only the configuration and the live settings.
  // Later blocks read trend and sign-in settings back from this object instead of deriving them
  // again.
  s.workspaceRuntime = std::make_shared<workspace::model::WorkspaceRuntime>(workspace::model::WorkspaceRuntime::Options{
      .live = c.live, .settings = workspace::model::WorkspaceSettings::from(in.config)});
  s.hotspots = std::make_shared<workspace::trends::HotspotQueryService>(
      s.workspaceRuntime->settings().trendData, wall, env->endpoints().url(platform::Endpoint::HotspotSite));

  // From here on a missing database leaves the slice's other members at their defaults, so users
  // of them must expect that case.
  if (!in.database) return s;  // the services need the workspace tables
  const auto& repos = c.repositories;
  s.workspaceAccess = std::make_shared<workspace::access::WorkspaceAccess>(
      workspace::access::WorkspaceAccess::Stores{
          .users = repos.users, .workspaces = repos.workspaces, .sessions = repos.authSessions},
      wall);
  // Not part of the slice: it is handed to the trend content service directly and to other
  // delivery services through the work bundle near the end.
  const auto usage = std::make_shared<const workspace::model::UsageRecorder>(repos.usageEvents, wall);
  s.billing = std::make_shared<workspace::access::BillingService>(
      workspace::access::BillingService::Stores{
          .workspaces = repos.workspaces, .subscriptions = repos.subscriptions, .usageEvents = repos.usageEvents},
      wall);
  // Comes before the language-model client, the workspace service and sign-in, which all receive
  // it.
  s.modelBindings =
      std::make_shared<workspace::model::ModelBindingService>(workspace::model::ModelBindingService::Options{
          .bindings = repos.modelBindings,
          .runtime = s.workspaceRuntime,
          .sealer = c.sealer,
          .clock = wall,
          .logger = in.logger,
          .gatewayURL = env->endpoints().url(platform::Endpoint::OrbiluneGateway)});
  // Shared by the dashboard and by the delivery services that take the work bundle.
  s.records = std::make_shared<repository::RecordStores>(in.database, wall);
  // Stays empty when there is no provider. Calling an empty std::function throws, so whoever
  // receives it has to test it first.
  std::function<std::string()> serverBaseURL;
  if (in.provider) {
    // The block as the settings handler last left it: a binding may name the server's own endpoint.
    serverBaseURL = [slot = in.provider] {
      // Looked up on each call rather than once at wiring, so a provider changed at run time is
      // seen without rebuilding the client. The captured shared pointer keeps the slot alive for
      // as long as the function exists.
      const std::string provider = slot->llmConfig->snapshot().provider;
      return slot->factory->configuredBaseURL(provider);
    };
  }
  // Mind the two similar options: bindings is the repository, while keys is the binding service
  // built above.
  s.workspaceLLM = std::make_shared<workspace::model::WorkspaceLLM>(
      workspace::model::WorkspaceLLM::Options{.bindings = repos.modelBindings,
                                              .keys = s.modelBindings,
                                              .runtime = s.workspaceRuntime,
                                              .endpoints = env->endpoints(),
                                              .allowedHosts = in.config.llm.allowed_hosts,
                                              .serverBaseURL = std::move(serverBaseURL),
                                              .resolve = {},
                                              .allow = {}});
  // Here bindings means the service, not the repository that the language-model client takes under
  // the same name.
  s.workspaces = std::make_shared<workspace::access::WorkspaceService>(workspace::access::WorkspaceService::Options{
      .workspaces = repos.workspaces, .provisioning = repos.provisioning, .bindings = s.modelBindings, .clock = wall});
  // Stays null when official sign-in is disabled, and the sign-in service is then built with that
  // null.
  std::shared_ptr<const workspace::access::OfficialAccounts> official;
  // The address check runs once at start-up and only warns; the account service is built whatever
  // it finds.
  if (const auto& officialAuth = s.workspaceRuntime->settings().officialAuth; officialAuth.enabled) {
    // The address itself is not logged: it may carry credentials of its own.
    for (const auto& [key, url] : {std::pair{"login_url", &officialAuth.login_url},
                                   {"register_url", &officialAuth.register_url},
                                   {"verify_url", &officialAuth.verify_url},
                                   {"api_key_url", &officialAuth.api_key_url}}) {
      // Trimmed first, so leading spaces cannot hide a slash or the scheme from the tests below.
      const std::string_view trimmedURL = platform::trimSpace(*url);
      // An address such as "/login" gets no warning, and neither does an empty one.
      const bool relative = trimmedURL.starts_with('/');
      if (!trimmedURL.empty() && !relative && !workspace::access::officialURLCarriesSecretsSafely(trimmedURL)) {
        in.logger.warn().str("key", key).msg(
            "official_auth address is not https (nor plain http to a loopback host); requests to it are refused");
      }
    }
    official =
        std::make_shared<workspace::access::OfficialAccountService>(workspace::access::OfficialAccountService::Options{
            .users = repos.users,
            .workspaces = repos.workspaces,
            .subscriptions = repos.subscriptions,
            .bindings = repos.modelBindings,
            .modelBindings = s.modelBindings,
            .access = s.workspaceAccess,
            .clock = wall,
            .client = {.config = officialAuth, .steady = env->steady()}});
  }
  // Needs the access, workspace and runtime objects from above. The sign-in limits are created for
  // this service alone and run on the steady clock, which a change of the system time does not
  // move.
  s.auth = std::make_shared<workspace::access::AuthService>(workspace::access::AuthService::Options{
      .users = repos.users,
      .sessions = repos.authSessions,
      .workspaces = repos.workspaces,
      .subscriptions = repos.subscriptions,
      .provisioning = repos.provisioning,
      .access = s.workspaceAccess,
      .workspaceRows = s.workspaces,
      .runtime = s.workspaceRuntime,
      .official = std::move(official),
      .clock = wall,
      .limits = std::make_shared<workspace::access::SignInLimits>(env->steady())});
  // Nothing below takes this; it is reached through the slice.
  s.modelCallSlots = std::make_shared<workspace::model::ModelCallSlots>();
  // Uses the same trend settings and hotspot address as the hotspot query above, so both point at
  // one site.
  s.trends = std::make_shared<workspace::trends::TrendService>(repos.trendItems,
                                                               s.workspaceRuntime->settings().trendData, wall,
                                                               env->endpoints().url(platform::Endpoint::HotspotSite));
  // Takes the trend service as well as the rows beneath it, so it has to follow it.
  s.trendRefresh = std::make_shared<workspace::trends::TrendRefresher>(workspace::trends::TrendRefresher::Options{
      .rows = repos.trendItems, .settings = s.workspaceRuntime->settings().trendData, .clock = wall, .trends = s.trends});
  s.dashboard = std::make_shared<workspace::delivery::DashboardService>(workspace::delivery::DashboardService::Options{
      .counts = repos.dashboard, .records = s.records, .runtime = s.workspaceRuntime, .clock = wall});
  s.socialOps = std::make_shared<workspace::delivery::SocialOpsService>(repos.socialOps, s.trends, wall);
  // Built before the trend content and video services, which both receive this one instance.
  s.publishJobs = std::make_shared<workspace::delivery::PublishJobService>(repos.delivery, wall);
  // Reads trends from the repository, unlike the social operations service above, which goes
  // through the trend service.
  s.trendContent = std::make_shared<workspace::delivery::TrendContentService>(
      workspace::delivery::TrendContentService::Options{.rows = repos.delivery,
                                                        .trends = repos.trendItems,
                                                        .clock = wall,
                                                        .llm = s.workspaceLLM,
                                                        .usage = usage,
                                                        .jobs = s.publishJobs});
  s.videoFactory =
      std::make_shared<workspace::delivery::VideoFactoryService>(repos.delivery, repos.trendItems, wall, s.publishJobs);
  // One bundle for the five services below, so they share the same records, model client and usage
  // recorder. It is const, so no constructor can move a member out and leave the next service with
  // a null.
  const workspace::delivery::ModelWork work{.records = s.records, .llm = s.workspaceLLM, .usage = usage};
  s.contentDrafts = std::make_shared<workspace::delivery::ContentDraftService>(work);
  s.leads = std::make_shared<workspace::delivery::LeadService>(work);
  s.platformComments = std::make_shared<workspace::delivery::PlatformCommentService>(work);
  s.playbooks = std::make_shared<workspace::delivery::PlaybookService>(work);
  // The token is resolved once, here, so a changed variable or setting counts only after the next
  // start. The sealer is dereferenced, so it must be present whenever there is a database.
  s.agentServiceOrders = std::make_shared<workspace::delivery::AgentServiceOrders>(
      work, std::make_shared<workspace::model::ExternalAgentClient>(workspace::model::ExternalAgentClient::Options{
                .allowedHosts = in.config.external_agents.allowed_hosts,
                .token = externalAgentToken(in, *env, *c.sealer)}));
  return s;
}

}  // namespace orbilune::server
