#pragma once
// A first draft of a content asset from the model: written for a brand and
// a content plan, maybe in an agent role's and its persona's voice, and
// stored as a new "draft" asset with one "ai_execution" usage event. When
// no model answers nothing is stored.

#include "internal/service/workspace/delivery/model_work.h"

namespace orbilune::platform::http {
class Router;
}

namespace orbilune::handler {

struct Services;

// The 503 text when neither the workspace nor the server has a model.
using service::workspace::delivery::kAIModelNotConfigured;

// The generate route, reachable by remote peers; none without the workspace
// services.
void registerSaaSContentGenerateRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
