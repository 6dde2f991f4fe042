#pragma once
// A first draft of a content asset from the model: written for a brand and
// a content plan, maybe in an agent role's and its persona's voice, and
// stored as a new "draft" asset with one "ai_execution" usage event. When
// no model answers nothing is stored.

#include <string_view>

namespace orbilune::platform::http {
class Router;
}

namespace orbilune::handler {

struct Services;

// The 503 text when neither the workspace nor the server has a model.
inline constexpr std::string_view kAIModelNotConfigured =
    "AI model is not configured. Please configure an available model provider or API key in settings.";

// The generate route, reachable by remote peers; none without the workspace
// services.
void registerSaaSContentGenerateRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
