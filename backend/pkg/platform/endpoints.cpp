/*
 * Resolves the base URL of each outside endpoint from a built-in table and an optional lookup of
 * environment variables. Endpoints::fromLookup walks the table once, fills the URL for each row
 * and records which rows were replaced; url(), overridden() and overrides() then answer from that
 * result. Table rows and the per-object arrays are indexed by the enum's numeric value, so their
 * order has to agree.
 */
#include "pkg/platform/endpoints.h"

namespace orbilune::platform {

namespace {

// The vendors' versioned paths are part of their defaults; how a client joins
// its own suffix to them is the client's business.
constexpr std::array<EndpointInfo, kEndpointCount> kTable = {{
    {Endpoint::OpenAI, "OPENAI", "https://api.openai.com"},
    {Endpoint::DeepSeek, "DEEPSEEK", "https://api.deepseek.com/v1"},
    {Endpoint::Kimi, "KIMI", "https://api.moonshot.cn/v1"},
    {Endpoint::Qwen, "QWEN", "https://dashscope.aliyuncs.com/compatible-mode/v1"},
    {Endpoint::Ernie, "ERNIE", "https://qianfan.baidubce.com/v2"},
    {Endpoint::Spark, "SPARK", "https://spark-api-open.xf-yun.com/v3.5"},
    {Endpoint::Glm, "GLM", "https://open.bigmodel.cn/api/paas/v4"},
    {Endpoint::Volcengine, "VOLCENGINE", "https://ark.cn-beijing.volces.com/api/v3"},
    {Endpoint::Ollama, "OLLAMA", "http://localhost:11434"},
    {Endpoint::Claude, "CLAUDE", "https://api.anthropic.com"},
    {Endpoint::MiniMax, "MINIMAX", "https://api.minimaxi.com/anthropic"},
    {Endpoint::OrbiluneGateway, "ORBILUNE_GATEWAY", "https://gateway.orbilune.com"},
    {Endpoint::ClawHub, "CLAWHUB", "https://api.clawhub.ai"},
    {Endpoint::ClawHubSearch, "CLAWHUB_SEARCH", "https://api.clawhub.ai/v1"},
    {Endpoint::WebSearch, "WEB_SEARCH", "https://html.duckduckgo.com"},
    {Endpoint::HotspotSite, "HOTSPOT_SITE", "https://www.orbilune.com"},
}};

// Checked at compile time because endpointInfo uses the enum value as a row index. With the first
// two rows swapped, kTable[0].id would be 1 and the build would stop.
constexpr bool tableInOrder() {
  for (std::size_t i = 0; i < kTable.size(); ++i) {
    if (static_cast<std::size_t>(kTable[i].id) != i) return false;
  }
  return true;
}
static_assert(tableInOrder(), "endpoint table rows must follow the enum");

}  // namespace

std::span<const EndpointInfo> endpointTable() { return kTable; }

const EndpointInfo& endpointInfo(Endpoint e) { return kTable[static_cast<std::size_t>(e)]; }

std::string endpointVariable(Endpoint e) { return "ORBILUNE_ENDPOINT_" + std::string(endpointInfo(e).name); }

Endpoints Endpoints::fromLookup(const Lookup& lookup) {
  Endpoints out;
  for (const auto& info : kTable) {
    const auto i = static_cast<std::size_t>(info.id);
    out.urls_[i] = std::string(info.defaultUrl);
    // defaults() passes an empty function, and calling one throws std::bad_function_call.
    if (!lookup) continue;
    // A variable that is set but empty leaves the default and the flag alone. A value equal to the
    // default still counts as an override.
    if (auto v = lookup(endpointVariable(info.id)); v && !v->empty()) {
      out.urls_[i] = std::move(*v);
      out.overridden_[i] = true;
    }
  }
  return out;
}

Endpoints Endpoints::defaults() { return fromLookup(nullptr); }

std::vector<EndpointOverride> Endpoints::overrides() const {
  std::vector<EndpointOverride> out;
  for (const auto& info : kTable) {
    if (overridden(info.id)) out.push_back({info.id, endpointVariable(info.id), url(info.id)});
  }
  return out;
}

}  // namespace orbilune::platform
