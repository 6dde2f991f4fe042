#pragma once
// The one road of the workspace routes to a language model: which model and
// which client serve a piece of work, from the route table, the workspace's
// model binding and the server's default provider in that order, and the
// one chat call that generates the text. Nothing is cached: a changed
// binding or server provider counts from the next call.
//
//   auto out = llm.generateTextForTask(ctx, workspaceID, "lead_reply", prompt);
//   if (!out) return ...;  // isLLMNotConfigured(out.error()) → the route's 503
//   usage.recordUsage(ctx, workspaceID, kUsageAIExecution, 1, id, out->usageMetadata());
//
// A client for a binding is made from the binding's values exactly as
// stored: its key and base URL are never read as "$NAME" references. Its
// calls go out under the outbound policy (any workspace owner sets the base
// URL): public addresses only, no redirect followed, except for what the
// operator configured: the server's own llm.base_url, the vendors' and the
// gateway's endpoints (the local vendors' only when overridden), and the
// hosts of llm.allowed_hosts (on any port, or on the port an entry names).
// Whatever admits it, a binding never connects to this server's own port,
// and its call fails after a limit of its own.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/model/workspace_model_binding.h"
#include "internal/repository/workspace_model_binding_repository.h"
#include "internal/service/workspace/model/model_routing.h"
#include "internal/service/workspace/model/workspace_runtime.h"
#include "pkg/llm/provider.h"
#include "pkg/platform/context.h"
#include "pkg/platform/endpoints.h"
#include "pkg/platform/error.h"

namespace orbilune::service::workspace::model {

class ModelBindingService;

// The errors the callers tell apart by their text.
inline constexpr std::string_view kLLMNotConfigured = "LLM provider is not configured";
inline constexpr std::string_view kModelGatewayDisabled = "workspace model gateway is disabled";
// Whether err says that neither the workspace nor the server has a model.
bool isLLMNotConfigured(const platform::Error& err);

// The routing modes besides a binding's own.
inline constexpr std::string_view kRoutingRouter = "router";
inline constexpr std::string_view kRoutingFallback = "fallback";
// Where a resolution's model comes from (with kSourceWorkspaceBinding and
// kSourceCloudDefault, model_binding_service.h).
inline constexpr std::string_view kSourceGlobalFallback = "global_fallback";
// The provider name of the server's model when a binding could not serve.
inline constexpr std::string_view kGlobalProviderName = "global";

// The client that serves a request, and how it was chosen.
struct ModelResolution {
  std::shared_ptr<llm::LLMProvider> client;
  // The route's, binding's or fallback's provider name, for the usage
  // metadata; not client->Name(), which names the wire protocol.
  std::string provider;
  std::string model;
  std::string routingMode;  // the binding's own, "router" or "fallback"
  // "workspace_binding", "cloud_default", "global_fallback", or
  // "model_router:<route id>:workspace_binding" / ":global_fallback".
  std::string source;
};

// A generated text and how it was produced.
struct GeneratedText {
  std::string text;  // the reply, trimmed
  std::string provider;
  std::string model;
  std::string routingMode;
  std::string source;

  // providerUsageMetadata of the four descriptions (usage_recorder.h).
  std::string usageMetadata() const;
};

class WorkspaceLLM {
 public:
  struct Options {
    std::shared_ptr<repository::WorkspaceModelBindingRepository> bindings;
    // The binding keys' unsealing.
    std::shared_ptr<const ModelBindingService> keys;
    // The server's provider and default model (one snapshot per call) and
    // the model_router block.
    std::shared_ptr<const WorkspaceRuntime> runtime;
    // The vendors' default base URLs and the product gateway's.
    platform::Endpoints endpoints = platform::Endpoints::defaults();
    // llm.allowed_hosts (isListedHost, outbound_policy.h): a binding's
    // endpoint on one is reached wherever it is.
    std::vector<std::string> allowedHosts;
    // Where this server listens (server.host and server.port; port 0: one
    // the system picked, so every port): a binding connects to no address
    // of this machine on that port. No port: nothing is refused for it.
    std::string listenHost;
    std::optional<uint16_t> listenPort;
    // How long a call through a binding may take (llm.binding_timeout_seconds);
    // past it the call fails as a vendor's failure does. Zero: no limit.
    std::chrono::milliseconds bindingTimeout = std::chrono::seconds(180);
    // The server's own base URL as its client gets it now; none when unset.
    std::function<std::string()> serverBaseURL;
    // For every other endpoint: the addresses of a host name (default: the
    // system's resolver) and whether one may be connected to (default:
    // public addresses only). Tests hand in their own.
    std::function<platform::Result<std::vector<std::string>>(std::string_view host)> resolve;
    std::function<bool(std::string_view ip, uint16_t port)> allow;
  };
  explicit WorkspaceLLM(Options options);

  // The routes in force now (effectiveModelRoutes).
  std::vector<ModelRoute> effectiveModelRoutes() const;
  RouteSelection selectModelRoute(std::string_view taskType, std::string_view prompt) const;
  // The table the model-routes route shows.
  ModelRouteTable modelRoutes(std::string_view taskType) const;

  // The binding, else the server's provider; no route table.
  platform::Result<ModelResolution> resolveWorkspaceLLM(const platform::Context& ctx,
                                                        const std::string& workspaceID) const;
  // The route for the task on the binding's key and endpoint, else on the
  // server's provider; without a route as resolveWorkspaceLLM.
  platform::Result<ModelResolution> resolveWorkspaceLLMForTask(const platform::Context& ctx,
                                                               const std::string& workspaceID,
                                                               std::string_view taskType,
                                                               std::string_view prompt) const;

  // One user message (the prompt), temperature 0.7, 1200 tokens, no retry;
  // through a binding within Options::bindingTimeout. Errors:
  // kLLMNotConfigured, kModelGatewayDisabled, or the store's or the vendor's
  // own (a call past its limit ends with "context deadline exceeded"), unchanged.
  platform::Result<GeneratedText> generateTextForTask(const platform::Context& ctx, const std::string& workspaceID,
                                                      std::string_view taskType, std::string_view prompt) const;

 private:
  using Binding = std::optional<orbilune::model::WorkspaceModelBinding>;

  platform::Result<Binding> readBinding(const platform::Context& ctx, const std::string& workspaceID) const;
  platform::Result<ModelResolution> forTask(const ModelSnapshot& server, const platform::Context& ctx,
                                            const std::string& workspaceID, std::string_view taskType,
                                            std::string_view prompt) const;
  platform::Result<ModelResolution> withoutRouting(const ModelSnapshot& server, const Binding& binding) const;
  // A client for a binding's provider at baseURL, under its outbound policy.
  platform::Result<std::shared_ptr<llm::LLMProvider>> bindingClient(const std::string& provider, std::string baseURL,
                                                                    const std::string& key) const;

  Options options_;
};

}  // namespace orbilune::service::workspace::model
