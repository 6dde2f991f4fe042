#pragma once
// The fixed outside addresses the server uses when the configuration names
// none: the model vendors' default base URLs, the product's gateway, the
// skill market, the web-search page and the product's site. For one run each
// can be replaced by the environment variable ORBILUNE_ENDPOINT_<NAME>, read
// once at start-up; tests point them at their fakes, and the server logs
// every replacement so data never goes to an unexpected host unnoticed.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orbilune::platform {

enum class Endpoint {
  OpenAI,
  DeepSeek,
  Kimi,
  Qwen,
  Ernie,
  Spark,
  Glm,
  Volcengine,
  Ollama,  // also the one of "lmstudio"
  Claude,
  MiniMax,
  OrbiluneGateway,  // provider "orbilune" and the workspaces' model gateway
  ClawHub,          // the skill market's API
  ClawHubSearch,    // the skill market's search API, ending in /v1
  WebSearch,        // the HTML web-search page
  HotspotSite,      // the public site that hotspot items link to
};
inline constexpr std::size_t kEndpointCount = static_cast<std::size_t>(Endpoint::HotspotSite) + 1;

struct EndpointInfo {
  Endpoint id;
  std::string_view name;  // "OPENAI": its variable is ORBILUNE_ENDPOINT_OPENAI
  std::string_view defaultUrl;
};

// Every endpoint in declaration order.
std::span<const EndpointInfo> endpointTable();
const EndpointInfo& endpointInfo(Endpoint e);
std::string endpointVariable(Endpoint e);

struct EndpointOverride {
  Endpoint id;
  std::string variable;
  std::string url;
};

class Endpoints {
 public:
  using Lookup = std::function<std::optional<std::string>(std::string_view variable)>;

  // The defaults, each replaced by its variable when lookup gives a
  // non-empty value.
  static Endpoints fromLookup(const Lookup& lookup);
  static Endpoints defaults();

  const std::string& url(Endpoint e) const { return urls_[static_cast<std::size_t>(e)]; }
  bool overridden(Endpoint e) const { return overridden_[static_cast<std::size_t>(e)]; }
  // The replaced ones, in table order.
  std::vector<EndpointOverride> overrides() const;

 private:
  std::array<std::string, kEndpointCount> urls_;
  std::array<bool, kEndpointCount> overridden_{};
};

}  // namespace orbilune::platform
