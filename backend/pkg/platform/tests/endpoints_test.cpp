/*
 * Checks the endpoint table, the variable name that belongs to each entry, and the Endpoints
 * object that holds the URLs in force. Such an object comes from defaults() or from fromLookup(),
 * which asks a callback for each variable by name, so the tests feed it from a map and leave the
 * process environment alone.
 */
#include "pkg/platform/endpoints.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <set>
#include <string>

namespace orbilune::platform {
namespace {

TEST(Endpoints, EachHasOneVariableAndADefaultOfItsOwnScheme) {
  std::set<std::string> variables;
  for (const auto& info : endpointTable()) {
    SCOPED_TRACE(std::string(info.name));
    // insert gives false in second when the name is already in the set, so two endpoints sharing a
    // variable fail here.
    EXPECT_TRUE(variables.insert(endpointVariable(info.id)).second);
    // Addresses are compared, not contents: endpointInfo must return a reference to the table's
    // own entry.
    EXPECT_EQ(&endpointInfo(info.id), &info);
    // Only the local model server is plain HTTP; nothing ends in "/".
    const std::string want = info.id == Endpoint::Ollama ? "http://" : "https://";
    EXPECT_TRUE(info.defaultUrl.starts_with(want)) << info.defaultUrl;
    EXPECT_FALSE(info.defaultUrl.ends_with("/")) << info.defaultUrl;
  }
  EXPECT_EQ(variables.size(), kEndpointCount);
  // Pins where the words are split: CLAWHUB_SEARCH, not CLAW_HUB_SEARCH.
  EXPECT_EQ(endpointVariable(Endpoint::ClawHubSearch), "ORBILUNE_ENDPOINT_CLAWHUB_SEARCH");
  EXPECT_TRUE(endpointInfo(Endpoint::ClawHubSearch).defaultUrl.ends_with("/v1"));
}

// The documented variables and defaults, written out: a changed host or a
// renamed variable must show here.
TEST(Endpoints, TheDefaultsAndVariablesAreTheDocumentedOnes) {
  struct Row {
    Endpoint id;
    const char* variable;
    const char* url;
  };
  const Row rows[] = {
      {Endpoint::OpenAI, "ORBILUNE_ENDPOINT_OPENAI", "https://api.openai.com"},
      {Endpoint::DeepSeek, "ORBILUNE_ENDPOINT_DEEPSEEK", "https://api.deepseek.com/v1"},
      {Endpoint::Kimi, "ORBILUNE_ENDPOINT_KIMI", "https://api.moonshot.cn/v1"},
      {Endpoint::Qwen, "ORBILUNE_ENDPOINT_QWEN", "https://dashscope.aliyuncs.com/compatible-mode/v1"},
      {Endpoint::Ernie, "ORBILUNE_ENDPOINT_ERNIE", "https://qianfan.baidubce.com/v2"},
      {Endpoint::Spark, "ORBILUNE_ENDPOINT_SPARK", "https://spark-api-open.xf-yun.com/v3.5"},
      {Endpoint::Glm, "ORBILUNE_ENDPOINT_GLM", "https://open.bigmodel.cn/api/paas/v4"},
      {Endpoint::Volcengine, "ORBILUNE_ENDPOINT_VOLCENGINE", "https://ark.cn-beijing.volces.com/api/v3"},
      {Endpoint::Ollama, "ORBILUNE_ENDPOINT_OLLAMA", "http://localhost:11434"},
      {Endpoint::Claude, "ORBILUNE_ENDPOINT_CLAUDE", "https://api.anthropic.com"},
      {Endpoint::MiniMax, "ORBILUNE_ENDPOINT_MINIMAX", "https://api.minimaxi.com/anthropic"},
      {Endpoint::OrbiluneGateway, "ORBILUNE_ENDPOINT_ORBILUNE_GATEWAY", "https://gateway.orbilune.com"},
      {Endpoint::ClawHub, "ORBILUNE_ENDPOINT_CLAWHUB", "https://api.clawhub.ai"},
      {Endpoint::ClawHubSearch, "ORBILUNE_ENDPOINT_CLAWHUB_SEARCH", "https://api.clawhub.ai/v1"},
      {Endpoint::WebSearch, "ORBILUNE_ENDPOINT_WEB_SEARCH", "https://html.duckduckgo.com"},
      {Endpoint::HotspotSite, "ORBILUNE_ENDPOINT_HOTSPOT_SITE", "https://www.orbilune.com"},
  };
  // An endpoint added without a row here changes the constant and fails at this line.
  ASSERT_EQ(std::size(rows), kEndpointCount);
  const Endpoints defaults = Endpoints::defaults();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.variable);
    EXPECT_EQ(endpointVariable(r.id), r.variable);
    EXPECT_EQ(endpointInfo(r.id).defaultUrl, r.url);
    EXPECT_EQ(defaults.url(r.id), r.url);
  }
}

TEST(Endpoints, SetVariablesReplaceTheirDefaultsOnly) {
  // std::less<> lets find take a string_view as it is; with the default comparator the call below
  // would not compile.
  const std::map<std::string, std::string, std::less<>> env = {
      {"ORBILUNE_ENDPOINT_CLAWHUB", "http://127.0.0.1:4010"},
      {"ORBILUNE_ENDPOINT_OPENAI", "http://127.0.0.1:4011/v1"},
      {"ORBILUNE_ENDPOINT_CLAUDE", ""},  // empty: not a replacement
      {"ORBILUNE_ENDPOINT_NOPE", "http://127.0.0.1:1"},
  };
  // An unset variable comes back as nullopt but the Claude one as an empty string, and both must
  // leave the default, so testing for nullopt alone is not enough.
  const Endpoints e = Endpoints::fromLookup([&](std::string_view name) -> std::optional<std::string> {
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  });
  EXPECT_EQ(e.url(Endpoint::ClawHub), "http://127.0.0.1:4010");
  EXPECT_EQ(e.url(Endpoint::OpenAI), "http://127.0.0.1:4011/v1");
  EXPECT_EQ(e.url(Endpoint::Claude), "https://api.anthropic.com");
  EXPECT_FALSE(e.overridden(Endpoint::Claude));

  const auto overrides = e.overrides();
  // Four variables are set, but the empty one and the one that names no endpoint don't count. The
  // map sorts CLAWHUB before OPENAI, yet OpenAI comes first here, so the order is not that of the
  // map.
  ASSERT_EQ(overrides.size(), 2u);  // in table order
  EXPECT_EQ(overrides[0].id, Endpoint::OpenAI);
  EXPECT_EQ(overrides[0].variable, "ORBILUNE_ENDPOINT_OPENAI");
  EXPECT_EQ(overrides[1].url, "http://127.0.0.1:4010");

  const Endpoints plain = Endpoints::defaults();
  EXPECT_TRUE(plain.overrides().empty());
  for (const auto& info : endpointTable()) EXPECT_EQ(plain.url(info.id), info.defaultUrl);
}

}  // namespace
}  // namespace orbilune::platform
