/*
 * Turns HTTP requests on the settings routes into calls on LLMSettingsService and its results into
 * wire records. A request body is bound to an llm_wire record, copied into the service's own
 * types, and the service's answer is copied back, so neither side's types reach the other. The
 * handler keeps no settings of its own; what it reads and changes lives in the service. A refused
 * body or a failed call ends the request early, while a provider that cannot be reached is still
 * answered with 200 and told apart by the success flag.
 */
#include "internal/handler/llm_config.h"

#include <string>
#include <utility>

#include "internal/handler/answer.h"
#include "internal/handler/bind_body.h"
#include "internal/handler/llm_config_wire.h"
#include "internal/handler/route_pools.h"
#include "internal/handler/services.h"
#include "internal/service/settings/llm_settings_service.h"

namespace orbilune::handler {

namespace http = platform::http;
using platform::Result;
using service::settings::LLMSettingsService;

namespace {

constexpr std::string_view kInvalidBody = "invalid request body";

// A settings body: one JSON object (null for none) whatever its content
// type, invalid UTF-8 read as U+FFFD; an empty body is malformed.
constexpr BindMode kSettingsBody{.anyContentType = true, .emptyIsEmptyRecord = false, .invalidUtf8AsReplacement = true};

// The service's refusal as it is, any other failure as 500 with the prefix.
platform::Error settingsFailure(const platform::Error& err, std::string_view prefix) {
  // The prefix is put straight before the error's own text, so it has to bring its own colon and
  // space; an empty one, as TestConfig passes, leaves the text as it is.
  return failure(platform::Error(std::string(prefix) + err.message(), err), kHtml);
}

// Copied field by field: a setting added to one of the two model types stays at its default until
// it is added here and in fromWire as well.
llm_wire::Model toWire(const llm::ModelConfig& m) {
  return {.temperature = m.temperature, .max_tokens = m.max_tokens, .enabled = m.enabled};
}
// Also takes an AddModelRequest, which derives from the wire Model; its name is not part of the
// result and has to be passed on separately.
llm::ModelConfig fromWire(const llm_wire::Model& m) {
  return {.temperature = m.temperature, .max_tokens = m.max_tokens, .enabled = m.enabled};
}

// All handlers are const and the one member is a shared pointer to the service, so a single
// instance serves all the routes registered below.
class LLMConfigHandler {
 public:
  explicit LLMConfigHandler(std::shared_ptr<LLMSettingsService> settings) : settings_(std::move(settings)) {}

  Result<void> GetProviders(http::Ctx& c) const {
    llm_wire::ProvidersAnswer body;
    // The strings are moved out of the elements, so providers() has to hand back a list of its
    // own; over a shared list the next request would find them emptied.
    for (auto& p : settings_->providers()) {
      body.providers.push_back({std::move(p.id), std::move(p.name), std::move(p.description), std::move(p.supports)});
    }
    return answer(c, 200, body);
  }

  Result<void> GetConfig(http::Ctx& c) const {
    auto current = settings_->current();
    llm_wire::ConfigAnswer body{.api_key = std::move(current.llm.api_key),
                                .base_url = std::move(current.llm.base_url),
                                .default_model = std::move(current.llm.default_model),
                                .models = {},
                                .provider = std::move(current.llm.provider),
                                .sandbox = {std::move(current.sandboxDir)}};
    // The moves above took only strings, so the model map is still whole here. It is converted
    // entry by entry because the wire map holds another value type.
    for (const auto& [name, model] : current.llm.models) body.models[name] = toWire(model);
    return answer(c, 200, body);
  }

  Result<void> UpdateConfig(http::Ctx& c) const {
    auto req = bindJSON<llm_wire::UpdateRequest>(c, "handler.UpdateConfigRequest", kSettingsBody);
    // The binder's own error is dropped in favour of one fixed text, so the client is not told
    // which part of the body was wrong.
    if (!req) return platform::fail(refuseHtml(400, std::string(kInvalidBody)));
    // These four are plain strings in the request, so the service cannot tell a key that was left
    // out from one sent as an empty string.
    LLMSettingsService::Change change{.provider = std::move(req->provider),
                                      .apiKey = std::move(req->api_key),
                                      .baseURL = std::move(req->base_url),
                                      .defaultModel = std::move(req->default_model)};
    // Absent and empty differ: without models the change's map stays unset, whereas an empty
    // object gives a map that is set and has no entries.
    if (req->models) {
      change.models.emplace();
      for (const auto& [name, model] : *req->models) (*change.models)[name] = fromWire(model);
    }
    // The sandbox object itself decides whether the directory is passed on; when it is there, its
    // workspace_dir goes through even if it is empty.
    if (req->sandbox) change.sandboxDir = std::move(req->sandbox->workspace_dir);
    auto outcome = settings_->update(change);
    if (!outcome) return platform::fail(settingsFailure(outcome.error(), "配置保存失败: "));
    // The change went through but the provider could not be refreshed. The status is still 200 and
    // success keeps its default of false, so a client has to look at success and not at the status
    // alone.
    if (outcome->refreshFailure) {
      return answer(c, 200,
                    llm_wire::Outcome{.message = "Config updated but failed to refresh provider: " + *outcome->refreshFailure});
    }
    return answer(c, 200,
                  llm_wire::Outcome{.message = "LLM config updated and provider refreshed.",
                                    .sandbox_dir = std::move(outcome->sandboxDir),
                                    .success = true});
  }

  Result<void> TestConfig(http::Ctx& c) const {
    auto req = bindJSON<llm_wire::TestRequest>(c, "handler.TestConfigRequest", kSettingsBody);
    if (!req) return platform::fail(refuseHtml(400, std::string(kInvalidBody)));
    // The reply has two layers: the outer result says whether the service ran the test at all, the
    // inner one whether the provider answered it.
    auto reply = settings_->test(c.context(), {.provider = std::move(req->provider),
                                               .apiKey = std::move(req->api_key),
                                               .baseURL = std::move(req->base_url),
                                               .model = std::move(req->model)});
    if (!reply) return platform::fail(settingsFailure(reply.error(), ""));
    // A failed connection is a valid finding of the test, so it is answered with 200, the
    // provider's error text and success false.
    if (!*reply) {
      return answer(c, 200, llm_wire::ProbeAnswer{.error = reply->error().message(),
                                                  .message = "Failed to connect to LLM provider"});
    }
    // Refers into reply, which outlives the answer built from it.
    const llm::ChatResponse& r = **reply;
    return answer(c, 200,
                  llm_wire::ProbeAnswer{.message = "LLM connection successful",
                                        .response = llm_wire::ProbeReply{.content = r.Content,
                                                                         .input_tokens = r.Usage.InputTokens,
                                                                         .model = r.Model,
                                                                         .output_tokens = r.Usage.OutputTokens},
                                        .success = true});
  }

  Result<void> AddModel(http::Ctx& c) const {
    auto req = bindJSON<llm_wire::AddModelRequest>(c, "handler.AddModelRequest", kSettingsBody);
    if (!req) return platform::fail(refuseHtml(400, std::string(kInvalidBody)));
    // Only the empty name is refused; a name made of blanks passes.
    if (req->name.empty()) return platform::fail(refuseHtml(400, "model name is required"));
    settings_->addModel(req->name, fromWire(*req));
    return answer(c, 200, llm_wire::ModelAnswer{.model = req->name});
  }

  Result<void> DeleteModel(http::Ctx& c) const {
    const std::string name(c.param("name"));
    // A false return means that no preset had this name, so deleting the same name twice gives 200
    // and then 404.
    if (!settings_->deleteModel(name)) return platform::fail(refuseHtml(404, "model not found"));
    return answer(c, 200, llm_wire::ModelAnswer{.model = name});
  }

  Result<void> GetSandboxConfig(http::Ctx& c) const {
    return answer(c, 200, llm_wire::Sandbox{settings_->sandboxDir()});
  }

  Result<void> UpdateSandboxConfig(http::Ctx& c) const {
    auto req = bindJSON<llm_wire::Sandbox>(c, "handler.SandboxConfigRequest", kSettingsBody);
    if (!req) return platform::fail(refuseHtml(400, std::string(kInvalidBody)));
    auto dir = settings_->updateSandboxDir(req->workspace_dir);
    if (!dir) return platform::fail(settingsFailure(dir.error(), "沙箱配置保存失败: "));
    // The answer carries the directory the service returned, not the one in the request, and under
    // workspace_dir, where UpdateConfig uses sandbox_dir.
    return answer(c, 200, llm_wire::Outcome{.message = "Sandbox config updated.", .success = true, .workspace_dir = *dir});
  }

 private:
  const std::shared_ptr<LLMSettingsService> settings_;
};

}  // namespace

void registerLLMConfigRoutes(http::Router& router, const Services& services) {
  if (!services.llmSettings) return;
  // Each route's lambda holds a copy of this pointer, which keeps the handler and through it the
  // service alive as long as the routes.
  const auto h = std::make_shared<const LLMConfigHandler>(services.llmSettings);
  addRoute(router, "GET", "/config/sandbox", [h](http::Ctx& c) { return h->GetSandboxConfig(c); });
  addRoute(router, "PUT", "/config/sandbox", [h](http::Ctx& c) { return h->UpdateSandboxConfig(c); });
  addRoute(router, "GET", "/config/llm/providers", [h](http::Ctx& c) { return h->GetProviders(c); });
  addRoute(router, "GET", "/config/llm", [h](http::Ctx& c) { return h->GetConfig(c); });
  addRoute(router, "PUT", "/config/llm", [h](http::Ctx& c) { return h->UpdateConfig(c); });
  // The one route here marked with callsOutward: its answer waits for a provider's reply.
  callsOutward(addRoute(router, "POST", "/config/llm/test", [h](http::Ctx& c) { return h->TestConfig(c); }));
  addRoute(router, "POST", "/config/llm/models", [h](http::Ctx& c) { return h->AddModel(c); });
  addRoute(router, "DELETE", "/config/llm/models/:name", [h](http::Ctx& c) { return h->DeleteModel(c); });
}

}  // namespace orbilune::handler
