#include "pkg/platform/endpoints.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace orbilune::platform {
namespace {

TEST(Endpoints, EachHasOneVariableAndADefaultOfItsOwnScheme) {
  std::set<std::string> variables;
  for (const auto& info : endpointTable()) {
    SCOPED_TRACE(std::string(info.name));
    EXPECT_TRUE(variables.insert(endpointVariable(info.id)).second);
    EXPECT_EQ(&endpointInfo(info.id), &info);
    // Only the local model server is plain HTTP; nothing ends in "/".
    const std::string want = info.id == Endpoint::Ollama ? "http://" : "https://";
    EXPECT_TRUE(info.defaultUrl.starts_with(want)) << info.defaultUrl;
    EXPECT_FALSE(info.defaultUrl.ends_with("/")) << info.defaultUrl;
  }
  EXPECT_EQ(variables.size(), kEndpointCount);
  EXPECT_EQ(endpointVariable(Endpoint::ClawHubSearch), "ORBILUNE_ENDPOINT_CLAWHUB_SEARCH");
  EXPECT_TRUE(endpointInfo(Endpoint::ClawHubSearch).defaultUrl.ends_with("/v1"));
}

TEST(Endpoints, SetVariablesReplaceTheirDefaultsOnly) {
  const std::map<std::string, std::string, std::less<>> env = {
      {"ORBILUNE_ENDPOINT_CLAWHUB", "http://127.0.0.1:4010"},
      {"ORBILUNE_ENDPOINT_OPENAI", "http://127.0.0.1:4011/v1"},
      {"ORBILUNE_ENDPOINT_CLAUDE", ""},  // empty: not a replacement
      {"ORBILUNE_ENDPOINT_NOPE", "http://127.0.0.1:1"},
  };
  const Endpoints e = Endpoints::fromLookup([&](std::string_view name) -> std::optional<std::string> {
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  });
  EXPECT_EQ(e.url(Endpoint::ClawHub), "http://127.0.0.1:4010");
  EXPECT_EQ(e.url(Endpoint::OpenAI), "http://127.0.0.1:4011/v1");
  EXPECT_EQ(e.url(Endpoint::Claude), endpointInfo(Endpoint::Claude).defaultUrl);
  EXPECT_FALSE(e.overridden(Endpoint::Claude));

  const auto overrides = e.overrides();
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
