#pragma once
// The workspaces' model gateways: the default binding a workspace starts
// with, the status block that tells the app whether generation can run and
// what is missing, and the show and change operations. The key is sealed at
// rest and never leaves the server; binding values are used as written, so
// a "$NAME" in them never reads the server's environment.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/model/workspace_model_binding.h"
#include "internal/repository/workspace_model_binding_repository.h"
#include "internal/service/workspace/model/workspace_runtime.h"
#include "pkg/platform/clock.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/logger.h"

namespace orbilune::platform::sealer {
class SecretSealer;
}

namespace orbilune::service::workspace::model {

inline constexpr std::string_view kDefaultCloudModel = "claude-opus-4-7";
inline constexpr std::string_view kDefaultAvailableModels = "claude-opus-4-7,claude-sonnet-4-6,claude-haiku-4-5";
inline constexpr std::string_view kProductGatewayProvider = "orbilune";
// Where a binding comes from, as the routes report it.
inline constexpr std::string_view kSourceWorkspaceBinding = "workspace_binding";
inline constexpr std::string_view kSourceCloudDefault = "cloud_default";

// The server's default model when it is not empty, else "claude-opus-4-7".
std::string defaultCloudModelName(std::string_view serverDefaultModel);

// The display label of a provider, on its trimmed text: "Claude / sun2api",
// "Custom Endpoint", "OpenAI / new-api", "OrbiLune Model Gateway", any
// other text itself, "Unconfigured Provider" when blank.
std::string cloudModelProviderLabel(std::string_view provider);

// The binding a workspace starts with (not stored): provider "orbilune" at
// gatewayURL, no key, the given default model, the three Claude models,
// "single", "active", both times `at`.
orbilune::model::WorkspaceModelBinding newDefaultWorkspaceModelBinding(const std::string& workspaceID,
                                                                       const orbilune::model::DateTime& at,
                                                                       std::string gatewayURL,
                                                                       std::string defaultModel);

struct ModelBindingStatus {
  std::string providerLabel;
  bool gatewayReady = false;
  std::string managedBy;  // always "cloud"
  std::string keyStatus;  // "managed" or "missing"
  bool canManageModelGateway = false;
  // "provider", "base_url", "default_model", "api_key", in that order, for
  // what is blank; a blank base URL does not stop readiness.
  std::vector<std::string> missingFields;
  std::string healthMessage;
  std::string effectiveSource;
};

// The status block of a binding whose plain key is plainKey, on a server
// with or without a default provider (WorkspaceRuntime's snapshot).
ModelBindingStatus workspaceModelBindingStatus(bool canManage, std::string_view effectiveSource,
                                               const orbilune::model::WorkspaceModelBinding& binding,
                                               std::string_view plainKey, bool serverHasDefaultProvider);

// A binding as the routes show it: its fields as stored (the key blanked),
// whether a key is usable and the status block.
struct ModelBindingView {
  orbilune::model::WorkspaceModelBinding binding;
  bool hasAPIKey = false;
  ModelBindingStatus status;
};

// A change of a binding's own fields: the seven texts (provider, base URL,
// key, default model, available models, routing mode, status), trimmed by
// the service; an empty one keeps the stored value (else the default's). The
// key is the plain one, sealed by the service; an empty key keeps the stored
// key. The id, workspace and times are the service's.
using ModelBindingChange = orbilune::model::WorkspaceModelBinding;

class ModelBindingService {
 public:
  struct Options {
    std::shared_ptr<repository::WorkspaceModelBindingRepository> bindings;
    // The server's model: its default model and whether it has a default provider.
    std::shared_ptr<const WorkspaceRuntime> runtime;
    // Seals keys at rest; binding keys share it with the sealed llm.api_key.
    std::shared_ptr<const platform::sealer::SecretSealer> sealer;
    std::shared_ptr<const platform::WallClock> clock;
    platform::Logger logger;
    // The product's model gateway (platform::Endpoint::OrbiluneGateway).
    std::string gatewayURL;
  };
  explicit ModelBindingService(Options options);
  ~ModelBindingService();

  // defaultCloudModelName of the server's default model now.
  std::string defaultCloudModelName() const;
  // The default binding at `at` with this deployment's gateway and model.
  orbilune::model::WorkspaceModelBinding newDefaultWorkspaceModelBinding(const std::string& workspaceID,
                                                                         const orbilune::model::DateTime& at) const;

  // The binding as shown (toWorkspaceModelBindingResponse's inputs).
  ModelBindingView describe(const orbilune::model::WorkspaceModelBinding& binding, bool canManage,
                            std::string_view effectiveSource) const;

  // The stored binding ("workspace_binding"), else the default binding made
  // now and not stored ("cloud_default", a new id each time).
  platform::Result<ModelBindingView> get(const platform::Context& ctx, const std::string& workspaceID,
                                         bool canManage) const;

  // Merges the change into the stored binding (else the default one), seals
  // a new key, stamps updated_at and inserts or saves the whole row; shown
  // as manageable, from "workspace_binding".
  platform::Result<ModelBindingView> update(const platform::Context& ctx, const std::string& workspaceID,
                                            ModelBindingChange change) const;

  // The binding's plain key: its sealed form opened; empty when it cannot
  // be opened (logged without the value). For the workspace's provider,
  // which must use it as written, never as a variable reference.
  std::string bindingKey(const orbilune::model::WorkspaceModelBinding& binding) const;
  // The form a key is stored in.
  platform::Result<std::string> sealBindingKey(std::string_view plainKey) const;

 private:
  Options options_;
};

}  // namespace orbilune::service::workspace::model
