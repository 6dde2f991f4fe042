/*
 * Picks the client and model for a workspace's work and makes the chat call with them. A
 * resolution combines one runtime snapshot with the workspace's binding, which readBinding loads,
 * stopping on a store error or a disabled gateway. forTask tries the selected route on the
 * binding's key, then on the server's provider, and leaves the remaining cases to withoutRouting,
 * which tries the binding alone and then the server. Both make binding clients through
 * bindingClient, where the outbound policy is put together. generateTextForTask sends the prompt
 * to the chosen client and carries the description of that choice into its result.
 */
#include "internal/service/workspace/model/workspace_llm.h"

#include <utility>

#include "internal/service/workspace/model/model_binding_service.h"
#include "internal/service/workspace/model/usage_recorder.h"
#include "pkg/llm/provider_factory.h"
#include "pkg/platform/httpclient/outbound_policy.h"
#include "pkg/platform/utf8.h"

namespace orbilune::service::workspace::model {

using platform::Context;
using platform::Result;

namespace {

std::string trimmedSetting(std::string_view s) { return std::string(platform::trimSpace(s)); }
bool blank(std::string_view s) { return platform::trimSpace(s).empty(); }

constexpr double kTemperature = 0.7;
constexpr int kMaxTokens = 1200;

// The endpoints a binding may name as configured: every vendor's and the
// gateway's (they come before the market's in the table).
constexpr auto kLastModelEndpoint = platform::Endpoint::OrbiluneGateway;

}  // namespace

// Matches the text anywhere in the message, so an error wrapped as "reply: LLM provider is not
// configured" still counts. Rewording a wrapper is harmless; losing the phrase is not.
bool isLLMNotConfigured(const platform::Error& err) {
  return err.message().find(kLLMNotConfigured) != std::string::npos;
}

std::string GeneratedText::usageMetadata() const {
  return providerUsageMetadata(provider, model, routingMode, source);
}

WorkspaceLLM::WorkspaceLLM(Options options) : options_(std::move(options)) {}

// Rebuilds the table on each call, so changed settings show at once. forTask does the same merge
// with its caller's snapshot instead, to keep the routes and the server fallback on one default
// model.
std::vector<ModelRoute> WorkspaceLLM::effectiveModelRoutes() const {
  return workspace::model::effectiveModelRoutes(options_.runtime->settings().modelRouter,
                                                options_.runtime->snapshot().defaultModel);
}

RouteSelection WorkspaceLLM::selectModelRoute(std::string_view taskType, std::string_view prompt) const {
  return workspace::model::selectModelRoute(effectiveModelRoutes(), taskType, prompt);
}

ModelRouteTable WorkspaceLLM::modelRoutes(std::string_view taskType) const {
  return modelRouteTable(effectiveModelRoutes(), taskType);
}

// The result has two layers: a failed Result is a store error or a disabled gateway, while a
// successful Result holding an empty optional means the workspace has no binding. Callers must
// test both, in that order, before reading the binding.
Result<WorkspaceLLM::Binding> WorkspaceLLM::readBinding(const Context& ctx, const std::string& workspaceID) const {
  auto binding = options_.bindings->GetByWorkspace(ctx, workspaceID);
  if (!binding) return platform::fail(binding.error());
  // Exactly "disabled"; any other status text leaves the gateway on.
  if (*binding && (*binding)->Status == "disabled") return platform::fail(std::string(kModelGatewayDisabled));
  return std::move(*binding);
}

Result<std::shared_ptr<llm::LLMProvider>> WorkspaceLLM::bindingClient(const std::string& provider, std::string baseURL,
                                                                      const std::string& key) const {
  namespace http = platform::httpclient;
  const platform::Endpoints& endpoints = options_.endpoints;
  http::OutboundPolicy policy{.resolve = options_.resolve, .allow = options_.allow};
  for (const auto& info : platform::endpointTable()) {
    // Stopping here relies on the table being sorted by endpoint id. An endpoint placed before the
    // gateway becomes trusted for bindings; one placed after it does not.
    if (info.id > kLastModelEndpoint) break;
    // The local vendors' default is a port on this machine: reached only when listed.
    if (info.id == platform::Endpoint::Ollama && !endpoints.overridden(info.id)) continue;
    policy.trust(endpoints.url(info.id));
  }
  // The function may be unset, and calling an empty std::function throws, hence the test. It is
  // asked anew for each client, so a changed server URL is picked up.
  if (options_.serverBaseURL) policy.trust(options_.serverBaseURL());
  // The host list is checked against the address the client will really use, which can differ from
  // the stored base URL. This must come before the return below, which moves baseURL away.
  if (const std::string target = llm::clientBaseURL(provider, baseURL, endpoints);
      http::isListedHost(options_.allowedHosts, target)) {
    policy.trust(target);
  }
  return llm::NewProviderClient(provider, std::move(baseURL), key, endpoints, std::move(policy));
}

Result<ModelResolution> WorkspaceLLM::resolveWorkspaceLLM(const Context& ctx, const std::string& workspaceID) const {
  const ModelSnapshot server = options_.runtime->snapshot();
  auto binding = readBinding(ctx, workspaceID);
  if (!binding) return platform::fail(binding.error());
  return withoutRouting(server, *binding);
}

// A binding serves only with provider, key and model all non-blank. Otherwise the server's
// provider takes over, and the labels tell why: a binding without a model gives "global" and
// "global_fallback", while no binding at all gives kProductGatewayProvider and
// kSourceCloudDefault.
Result<ModelResolution> WorkspaceLLM::withoutRouting(const ModelSnapshot& server, const Binding& binding) const {
  if (binding) {
    const std::string key = options_.keys->bindingKey(*binding);
    if (!blank(binding->Provider) && !blank(key) && !blank(binding->DefaultModel)) {
      // The provider name and base URL as stored: a padded name is no
      // provider, and a blank base URL takes the vendor's default.
      auto client = bindingClient(binding->Provider, binding->BaseURL, key);
      // A refused client is not an error for the caller: its reason is dropped and the server's
      // provider is tried next.
      if (client) {
        std::string mode = trimmedSetting(binding->RoutingMode);
        return ModelResolution{.client = std::move(*client),
                               .provider = binding->Provider,
                               .model = binding->DefaultModel,
                               .routingMode = mode.empty() ? "single" : std::move(mode),
                               .source = std::string(kSourceWorkspaceBinding)};
      }
    }
  }
  // The source of kLLMNotConfigured for every path, including a binding that was present but
  // incomplete or refused.
  if (!server.hasDefaultProvider) return platform::fail(std::string(kLLMNotConfigured));
  return ModelResolution{.client = server.provider,
                         .provider = std::string(binding ? kGlobalProviderName : kProductGatewayProvider),
                         .model = defaultCloudModelName(server.defaultModel),
                         .routingMode = std::string(kRoutingFallback),
                         .source = std::string(binding ? kSourceGlobalFallback : kSourceCloudDefault)};
}

Result<ModelResolution> WorkspaceLLM::resolveWorkspaceLLMForTask(const Context& ctx, const std::string& workspaceID,
                                                                 std::string_view taskType,
                                                                 std::string_view prompt) const {
  return forTask(options_.runtime->snapshot(), ctx, workspaceID, taskType, prompt);
}

Result<ModelResolution> WorkspaceLLM::forTask(const ModelSnapshot& server, const Context& ctx,
                                              const std::string& workspaceID, std::string_view taskType,
                                              std::string_view prompt) const {
  const RouteSelection selection = workspace::model::selectModelRoute(
      workspace::model::effectiveModelRoutes(options_.runtime->settings().modelRouter, server.defaultModel), taskType,
      prompt);
  auto binding = readBinding(ctx, workspaceID);
  if (!binding) return platform::fail(binding.error());
  if (!selection.route) return withoutRouting(server, *binding);

  // Names are trimmed here, unlike in withoutRouting. With a blank route provider and a binding
  // provider of " openai ", the result is "openai"; with both blank, it is
  // kProductGatewayProvider.
  const ModelRoute& route = *selection.route;
  // The route's provider wins over the binding's; the binding lends its
  // key and endpoint.
  std::string provider = trimmedSetting(route.provider);
  if (provider.empty() && *binding) provider = trimmedSetting((*binding)->Provider);
  if (provider.empty()) provider = kProductGatewayProvider;
  const std::string model = trimmedSetting(route.model);
  // Prefix of the source text: route id "r1" served by the binding gives
  // "model_router:r1:workspace_binding".
  const std::string via = "model_router:" + route.id + ":";

  if (*binding) {
    const std::string key = options_.keys->bindingKey(**binding);
    // Only the key is required, because the route supplies the model and a provider name is
    // already settled. A binding too incomplete for withoutRouting can therefore still carry a
    // route.
    if (!blank(key)) {
      std::string baseURL = trimmedSetting((*binding)->BaseURL);
      // A blank base URL means the gateway here, whichever provider the route names; in
      // withoutRouting it is passed on blank and means the vendor's default.
      if (baseURL.empty()) baseURL = options_.endpoints.url(platform::Endpoint::OrbiluneGateway);
      auto client = bindingClient(provider, std::move(baseURL), key);
      if (client) {
        return ModelResolution{.client = std::move(*client),
                               .provider = provider,
                               .model = model,
                               .routingMode = std::string(kRoutingRouter),
                               .source = via + std::string(kSourceWorkspaceBinding)};
      }
    }
  }
  // Reached with no binding, a blank key or a refused client. The server's client is used, but the
  // provider and model stay the route's, so the route's model name is what that client is asked
  // for.
  if (server.hasDefaultProvider) {
    // A provider the client maker refused still names the work.
    return ModelResolution{.client = server.provider,
                           .provider = provider,
                           .model = model,
                           .routingMode = std::string(kRoutingRouter),
                           .source = via + std::string(kSourceGlobalFallback)};
  }
  // With no server provider, the binding gets a second chance under its own provider and model: a
  // route naming a refused provider can still end in a working binding client. If that fails too,
  // the result is kLLMNotConfigured.
  return withoutRouting(server, *binding);
}

Result<GeneratedText> WorkspaceLLM::generateTextForTask(const Context& ctx, const std::string& workspaceID,
                                                        std::string_view taskType, std::string_view prompt) const {
  // The provider and its default model as one pair for the whole call.
  const ModelSnapshot server = options_.runtime->snapshot();
  auto resolved = forTask(server, ctx, workspaceID, taskType, prompt);
  if (!resolved) return platform::fail(resolved.error());

  // The fallbacks fill only this copy, which goes into the request. With a blank route model the
  // server's default is sent, then kDefaultRoutedTextModel if that is empty too, while the
  // returned model stays as resolved.
  std::string model = resolved->model;
  if (model.empty()) model = server.defaultModel;
  if (model.empty()) model = kDefaultRoutedTextModel;
  const llm::ChatRequest request{.Model = std::move(model),
                                 .Messages = {{.Role = "user", .Content = std::string(prompt)}},
                                 .Temperature = kTemperature,
                                 .MaxTokens = kMaxTokens,
                                 .Tools = {},
                                 .Extra = {}};
  auto reply = resolved->client->Chat(ctx, request);
  // A failed chat returns the error alone, with no GeneratedText, so there is no usage metadata to
  // record for it.
  if (!reply) return platform::fail(reply.error());
  // A reply of nothing but whitespace becomes an empty text and still counts as success; callers
  // that need content must check for it.
  platform::trimSpaceInPlace(reply->Content);
  return GeneratedText{.text = std::move(reply->Content),
                       .provider = std::move(resolved->provider),
                       .model = std::move(resolved->model),
                       .routingMode = std::move(resolved->routingMode),
                       .source = std::move(resolved->source)};
}

}  // namespace orbilune::service::workspace::model
