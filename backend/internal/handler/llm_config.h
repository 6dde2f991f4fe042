#pragma once
// The language-model settings routes: the supported providers, the live
// `llm` block with its key masked, a change, a connection test, the model
// presets and the sandbox directory, all through the settings service.

#include <memory>

#include "pkg/platform/http/router.h"

namespace orbilune::handler {

struct Services;

// The eight settings routes at the root over services.llmSettings; nothing
// without it (the server has no provider).
void registerLLMConfigRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
