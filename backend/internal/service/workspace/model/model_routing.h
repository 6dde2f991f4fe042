#pragma once
// The model route table: which model serves which kind of work. Task types
// are lower-case words with underscores ("text", "copywriting", "planning",
// "comment_reply", "lead_reply", "short_video", "cover", or any other word);
// each has a chain of capability words tried in order, and a route serves
// a task when it is active, names a real provider and a model, and lists
// one of those words. Plain functions over the configuration, no state.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/config/config.h"

namespace orbilune::service::workspace::model {

using ModelRoute = config::ModelRouteConfig;

// The model of the built-in text route when neither model_router.default_text
// nor the server's default model names one.
inline constexpr std::string_view kDefaultRoutedTextModel = "claude-3-5-sonnet";

// Lower-cased, trimmed, "-" and " " made "_", then the synonyms mapped
// ("sop" → "planning", "lead" → "lead_reply", "video" → "short_video",
// "post" → "copywriting", ...); any other word stays as it is.
std::string normalizeLLMTaskType(std::string_view taskType);

// The explicit type when it normalises to a word; else the first keyword
// group the prompt hits (English on the lower-cased prompt, Chinese on the
// prompt as written): comment_reply, lead_reply, short_video, cover,
// planning, copywriting; else "text".
std::string inferLLMTaskType(std::string_view taskType, std::string_view prompt);

// The capability words tried for a task type (normalised first), most
// specific first and always ending in "text".
std::vector<std::string> modelRouteCapabilityAliases(std::string_view taskType);

// Status blank or "active", trimmed, in any case.
bool activeModelRoute(const ModelRoute& route);
// One of the route's capabilities, trimmed, equals capability in any case.
bool routeHasCapability(const ModelRoute& route, std::string_view capability);

// The configured routes when there are any (in file order, unfiltered;
// model_router.enabled is not consulted), else the built-in table: a text
// route on the product gateway and two planned placeholders. Built anew on
// each call from serverDefaultModel, the server's default model now.
std::vector<ModelRoute> effectiveModelRoutes(const config::ModelRouterConfig& router,
                                             std::string_view serverDefaultModel);

struct RouteSelection {
  std::string taskType;              // as inferred
  std::optional<ModelRoute> route;   // none: no route serves the chain
};

// For each word of the task's chain in turn, the highest-priority route
// (table order among equals) that is active, whose provider is not
// "pending" and whose model is not blank, and that has the word.
RouteSelection selectModelRoute(const std::vector<ModelRoute>& routes, std::string_view taskType,
                                std::string_view prompt);

// The route table as the app is shown it, for one task type taken as
// written (neither normalised nor expanded into its chain).
struct ModelRouteTable {
  std::string taskType;
  ModelRoute selected;                  // the first candidate, else a route with nothing set
  std::vector<ModelRoute> candidates;   // active routes with the capability, highest priority first
  std::vector<std::string> capabilities;  // of every active route, trimmed, unique, byte order
};

// taskType is trimmed; blank lists every active route. The "pending" and
// blank-model rules of selection do not apply here.
ModelRouteTable modelRouteTable(const std::vector<ModelRoute>& routes, std::string_view taskType);

}  // namespace orbilune::service::workspace::model
