/*
 * Loads, defaults, merges and describes the model binding of a workspace. get and update both
 * start from GetByWorkspace and end in describe, which recovers the key through bindingKey,
 * derives the status from it and blanks the key in the view. Without a stored binding both work
 * from a freshly built default; get only shows it, while update lays the change over it and
 * creates the record. A new key is sealed before the binding is handed to storage.
 */
#include "internal/service/workspace/model/model_binding_service.h"

#include <utility>

#include "pkg/platform/format.h"
#include "pkg/platform/sealer/secret_sealer.h"
#include "pkg/platform/text.h"
#include "pkg/platform/utf8.h"

namespace orbilune::service::workspace::model {

using orbilune::model::DateTime;
using orbilune::model::WorkspaceModelBinding;
using platform::Context;
using platform::Result;

namespace {

std::string trimmed(std::string_view s) { return std::string(platform::trimSpace(s)); }

// The first value that is not empty.
std::string firstOf(std::string a, const std::string& b, std::string_view c) {
  // Taken by value so that it can be moved out; callers pass the preferred value here and the
  // fallbacks after it.
  if (!a.empty()) return a;
  if (!b.empty()) return b;
  return std::string(c);
}

}  // namespace

std::string defaultCloudModelName(std::string_view serverDefaultModel) {
  return serverDefaultModel.empty() ? std::string(kDefaultCloudModel) : std::string(serverDefaultModel);
}

// Matching ignores surrounding whitespace but not case: " openai " gets its label, while "OpenAI"
// comes back as given.
std::string cloudModelProviderLabel(std::string_view provider) {
  const std::string_view p = platform::trimSpace(provider);
  if (p == "claude") return "Claude / sun2api";
  if (p == "custom") return "Custom Endpoint";
  if (p == "openai") return "OpenAI / new-api";
  if (p == kProductGatewayProvider) return "OrbiLune Model Gateway";
  if (p.empty()) return "Unconfigured Provider";
  return std::string(p);
}

// Each call draws a new ID, so two defaults built for the same workspace differ in ID until one is
// stored.
WorkspaceModelBinding newDefaultWorkspaceModelBinding(const std::string& workspaceID, const DateTime& at,
                                                      std::string gatewayURL, std::string defaultModel) {
  return {.ID = platform::newUUIDv4(),
          .WorkspaceID = workspaceID,
          .Provider = std::string(kProductGatewayProvider),
          .BaseURL = std::move(gatewayURL),
          .APIKey = "",
          .DefaultModel = std::move(defaultModel),
          .AvailableModels = std::string(kDefaultAvailableModels),
          .RoutingMode = "single",
          .Status = "active",
          .CreatedAt = at,
          .UpdatedAt = at};
}

// Works only from its arguments. plainKey must be the unsealed key, since the binding's own APIKey
// is not looked at.
ModelBindingStatus workspaceModelBindingStatus(bool canManage, std::string_view effectiveSource,
                                               const WorkspaceModelBinding& binding, std::string_view plainKey,
                                               bool serverHasDefaultProvider) {
  const std::string provider = trimmed(binding.Provider);
  const std::string baseURL = trimmed(binding.BaseURL);
  const std::string model = trimmed(binding.DefaultModel);
  const bool keyGiven = !platform::trimSpace(plainKey).empty();
  // A blank status counts as active; the empty middle argument just skips a fallback.
  const std::string status = firstOf(trimmed(binding.Status), "", "active");
  // A default provider on the server stands in for a key of the workspace's own, so api_key is
  // then not reported as missing.
  const bool keyUsable = keyGiven || serverHasDefaultProvider;

  ModelBindingStatus out;
  if (provider.empty()) out.missingFields.emplace_back("provider");
  if (baseURL.empty()) out.missingFields.emplace_back("base_url");
  if (model.empty()) out.missingFields.emplace_back("default_model");
  if (!keyUsable) out.missingFields.emplace_back("api_key");
  const bool disabled = status == "disabled";
  // The base URL does not enter here: with provider, model and key present but no URL,
  // missingFields holds "base_url" and the gateway is still ready.
  out.gatewayReady = !disabled && !provider.empty() && !model.empty() && keyUsable;
  // Independent of the disabled state: a disabled binding with a usable key still reports
  // "managed".
  out.keyStatus = keyUsable ? "managed" : "missing";
  // Tested first, so a binding that is both disabled and incomplete gets the disabled message; its
  // missing fields are listed all the same.
  if (disabled) {
    out.healthMessage = "Model gateway is disabled. Re-enable it in workspace settings to use AI generation.";
  } else if (out.gatewayReady) {
    out.healthMessage = "Model gateway is managed by the cloud workspace settings.";
  } else {
    out.healthMessage = "Model gateway configuration is incomplete. Add the missing provider, model, or key.";
  }
  out.providerLabel = cloudModelProviderLabel(binding.Provider);
  out.managedBy = "cloud";
  out.canManageModelGateway = canManage;
  out.effectiveSource = std::string(effectiveSource);
  return out;
}

ModelBindingService::ModelBindingService(Options options) : options_(std::move(options)) {}
ModelBindingService::~ModelBindingService() = default;

std::string ModelBindingService::defaultCloudModelName() const {
  // The namespace is spelled out because the member of the same name hides the free function. The
  // snapshot is taken on each call, so no default model is kept here.
  return workspace::model::defaultCloudModelName(options_.runtime->snapshot().defaultModel);
}

WorkspaceModelBinding ModelBindingService::newDefaultWorkspaceModelBinding(const std::string& workspaceID,
                                                                           const DateTime& at) const {
  return workspace::model::newDefaultWorkspaceModelBinding(workspaceID, at, options_.gatewayURL,
                                                           defaultCloudModelName());
}

ModelBindingView ModelBindingService::describe(const WorkspaceModelBinding& binding, bool canManage,
                                               std::string_view effectiveSource) const {
  // Read once, so that hasAPIKey and the status are judged from the same snapshot.
  const bool hasDefault = options_.runtime->snapshot().hasDefaultProvider;
  const std::string key = bindingKey(binding);
  ModelBindingView view{.binding = binding,
                        .hasAPIKey = !platform::trimSpace(key).empty() || hasDefault,
                        .status = workspaceModelBindingStatus(canManage, effectiveSource, binding, key, hasDefault)};
  view.binding.APIKey.clear();  // the key never leaves this service in a view
  return view;
}

Result<ModelBindingView> ModelBindingService::get(const Context& ctx, const std::string& workspaceID,
                                                  bool canManage) const {
  auto stored = options_.bindings->GetByWorkspace(ctx, workspaceID);
  if (!stored) return platform::fail(stored.error());
  // Two layers are unwrapped: the outer result says whether the lookup worked, the inner optional
  // whether a binding is stored.
  if (*stored) return describe(**stored, canManage, kSourceWorkspaceBinding);
  // The default is described but not saved; its ID and times are made anew on each call.
  return describe(newDefaultWorkspaceModelBinding(workspaceID, DateTime::nowUTC(*options_.clock)), canManage,
                  kSourceCloudDefault);
}

// A field that is blank after trimming means "keep the current value", so an update can replace a
// value but not clear it, the key included.
Result<ModelBindingView> ModelBindingService::update(const Context& ctx, const std::string& workspaceID,
                                                     ModelBindingChange change) const {
  // Trimming comes before the merge, so that a field of only spaces counts as not given.
  for (std::string* field : {&change.Provider, &change.BaseURL, &change.APIKey, &change.DefaultModel,
                             &change.AvailableModels, &change.RoutingMode, &change.Status}) {
    *field = trimmed(*field);
  }
  auto stored = options_.bindings->GetByWorkspace(ctx, workspaceID);
  if (!stored) return platform::fail(stored.error());
  const DateTime now = DateTime::nowUTC(*options_.clock);
  // Decides below between Save and Create.
  const bool existed = stored->has_value();
  const WorkspaceModelBinding before = existed ? **stored : newDefaultWorkspaceModelBinding(workspaceID, now);

  // Starting from a copy carries over what the change does not cover: ID, WorkspaceID, CreatedAt
  // and, when no new key is given, the stored key as it is.
  WorkspaceModelBinding next = before;
  // The order is the new value, then the current one, then the built-in default. The last matters
  // for a stored binding whose field is empty.
  next.Provider = firstOf(std::move(change.Provider), before.Provider, kProductGatewayProvider);
  next.BaseURL = firstOf(std::move(change.BaseURL), before.BaseURL, options_.gatewayURL);
  if (!change.APIKey.empty()) {
    auto sealed = sealBindingKey(change.APIKey);
    // Returns before anything is written, so a failed seal leaves the stored binding as it was.
    if (!sealed) return platform::fail(platform::errorf("seal api key: %w", sealed.error()));
    next.APIKey = std::move(*sealed);
  }
  next.DefaultModel = firstOf(std::move(change.DefaultModel), before.DefaultModel, defaultCloudModelName());
  next.AvailableModels = firstOf(std::move(change.AvailableModels), before.AvailableModels, kDefaultAvailableModels);
  next.RoutingMode = firstOf(std::move(change.RoutingMode), before.RoutingMode, "single");
  next.Status = firstOf(std::move(change.Status), before.Status, "active");
  // For a binding being created this equals CreatedAt, as both come from the same clock reading.
  next.UpdatedAt = now;

  auto saved = existed ? options_.bindings->Save(ctx, next) : options_.bindings->Create(ctx, next);
  if (!saved) return platform::fail(saved.error());
  return describe(next, true, kSourceWorkspaceBinding);
}

// Gives the key in plain form. An empty or unsealed value is returned as stored. A sealed one that
// cannot be opened becomes an empty key, so describe still returns a view, with the key reported
// missing unless the server has a default provider.
std::string ModelBindingService::bindingKey(const WorkspaceModelBinding& binding) const {
  if (binding.APIKey.empty() || !platform::sealer::SecretSealer::isSealed(binding.APIKey)) return binding.APIKey;
  auto plain = options_.sealer->unseal(binding.APIKey);
  if (!plain) {
    // The error names no part of the value.
    options_.logger.warn()
        .str("workspace_id", binding.WorkspaceID)
        .err(plain.error())
        .msg("workspace model binding key cannot be unsealed; treated as no key");
    return {};
  }
  return std::move(*plain);
}

Result<std::string> ModelBindingService::sealBindingKey(std::string_view plainKey) const {
  return options_.sealer->seal(plainKey);
}

}  // namespace orbilune::service::workspace::model
