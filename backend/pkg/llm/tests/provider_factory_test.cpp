/*
 * Checks how the factory turns a provider name, the shared config and a set of environment
 * variables into a vendor client. The variables come from a map instead of the process, so each
 * case decides exactly what is set. Most tests run a table of cases, build a factory for each and
 * read back what the client was given; one sends a real request to a local fake server to see
 * which path it reaches. The last two keep one factory alive, since they are about its cache: when
 * a client is reused, replaced or built by several threads at once.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pkg/llm/claude_provider.h"
#include "pkg/llm/minimax_provider.h"
#include "pkg/llm/openai_provider.h"
#include "pkg/llm/provider_factory.h"
#include "pkg/platform/logger.h"
#include "tests/harness/fake_http_server.h"
#include "tests/harness/captured_log.h"

namespace orbilune::llm {
namespace {

using orbilune::testing::FakeHttpServer;
using orbilune::testing::jsonReply;
using Env = std::map<std::string, std::string, std::less<>>;

// The returned lookup owns its map, so it stays valid after the caller's copy is gone. A name that
// is missing gives an empty string, which makes an unset variable and one set to empty look the
// same to the factory.
FactoryEnvironment environment(Env env, platform::Endpoints endpoints = platform::Endpoints::defaults()) {
  return {[env = std::move(env)](std::string_view name) {
            auto it = env.find(name);
            return it == env.end() ? std::string() : it->second;
          },
          std::move(endpoints)};
}


using orbilune::testing::CapturedLog;

platform::Logger quiet() { return platform::Logger(std::make_shared<platform::LogSink>(nullptr)); }

// The settings the tests compare, in one shape for all three client classes. Only the OpenAI
// client is asked for the endpoint flag; for the others it keeps its default, false.
struct Built {
  std::string baseURL;
  std::string key;
  bool endpoint = false;
};

// Finds the concrete class by trying each cast in turn. A client of a further class records a
// failure and yields empty fields, so a new provider type has to be added here before its settings
// can be tested.
Built inspect(const LLMProvider& p) {
  if (const auto* o = dynamic_cast<const OpenAIProvider*>(&p)) return {o->BaseURL(), o->APIKey(), o->UseBaseURLAsEndpoint()};
  if (const auto* c = dynamic_cast<const ClaudeProvider*>(&p)) return {c->BaseURL(), c->APIKey()};
  if (const auto* m = dynamic_cast<const MiniMaxProvider*>(&p)) return {m->BaseURL(), m->APIKey()};
  ADD_FAILURE() << "unknown provider type";
  return {};
}

// Each call makes its own config and factory, so no client cached by one case can be handed to the
// next.
std::shared_ptr<ProviderFactory> factoryFor(LLMConfig cfg, Env env, const platform::Logger& log = quiet()) {
  return std::make_shared<ProviderFactory>(std::make_shared<SharedLLMConfig>(std::move(cfg)), log,
                                           environment(std::move(env)));
}

// Names are matched without folding case or trimming, hence the refusals of "Claude" and "
// openai". The second error text has two blanks: one ends the message's own prefix, the other
// belongs to the name.
TEST(ProviderFactory, NamesAreExactAndPickTheirClient) {
  struct Case {
    std::string name;
    std::string expected;  // Name(), or the error text
  };
  const Case cases[] = {
      {"openai", "openai"},   {"deepseek", "openai"}, {"kimi", "openai"},       {"qwen", "openai"},
      {"ernie", "openai"},    {"spark", "openai"},    {"glm", "openai"},        {"volcengine", "openai"},
      {"ollama", "openai"},   {"lmstudio", "openai"}, {"custom", "openai"},     {"claude", "claude"},
      {"orbilune", "claude"}, {"minimax", "minimax"},
      {"Claude", "unsupported provider: Claude"},     {" openai", "unsupported provider:  openai"},
      {"", "unsupported provider: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The factory handle is a temporary that goes at the end of this statement, while the client
    // in got is still used on the next line.
    auto got = factoryFor({}, {})->GetProvider(c.name);
    EXPECT_EQ(got ? (*got)->Name() : got.error().message(), c.expected);
  }
}

// The Anthropic variables are a fallback for a blank configured key, and only for claude and
// orbilune. In the first row the config is empty and the token is blank, so "  k  " is taken and
// trimmed to "k". An unresolved "$X" is not blank: it stays as text and does not fall through to
// the variables.
TEST(ProviderFactory, KeyFromConfigIndirectionOrTheAnthropicVariables) {
  struct Case {
    const char* name;
    std::string provider;
    std::string apiKey;
    Env env;
    std::string expected;
    bool hasKey;  // a variable that is not set, or blanks, are no key
  };
  const Case cases[] = {
      {"blank token, padded key", "claude", "", {{"ANTHROPIC_AUTH_TOKEN", "  "}, {"ANTHROPIC_API_KEY", "  k  "}}, "k", true},
      {"the token comes first", "orbilune", " ", {{"ANTHROPIC_AUTH_TOKEN", "t"}, {"ANTHROPIC_API_KEY", "k"}}, "t", true},
      {"a configured key wins", "claude", "cfg", {{"ANTHROPIC_API_KEY", "k"}}, "cfg", true},
      {"other providers ignore them", "openai", "", {{"ANTHROPIC_API_KEY", "k"}}, "", false},
      {"a configured key is not trimmed", "openai", " sk ", {}, " sk ", true},
      {"blanks alone", "openai", "  ", {}, "  ", false},
      {"braces, unset: the text itself", "openai", "${X}", {}, "${X}", false},
      {"dollar name, set", "openai", "$X", {{"X", "v"}}, "v", true},
      {"braces, set", "minimax", "${X}", {{"X", "v"}}, "v", true},
      {"no closing brace", "openai", "${X", {{"X", "v"}}, "${X", true},
      {"set to empty", "openai", "$X", {{"X", ""}}, "$X", false},
      {"a lone dollar", "openai", "$", {}, "$", true},
      {"only a whole value", "openai", "pre$X", {{"X", "v"}}, "pre$X", true},
      {"an unresolved name is no blank key", "claude", "$X", {{"ANTHROPIC_API_KEY", "k"}}, "$X", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LLMConfig cfg;
    cfg.api_key = c.apiKey;
    const auto factory = factoryFor(cfg, c.env);
    auto got = factory->GetProvider(c.provider);
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(inspect(**got).key, c.expected);
    // Asked separately because the client's key text alone doesn't tell: an unresolved "${X}" is
    // passed on as it stands yet counts as no key, while the malformed "${X" is a literal key.
    EXPECT_EQ(factory->hasAPIKey(c.provider), c.hasKey);
  }
}

TEST(ProviderFactory, BaseURLFromConfigVariableOrDefaultLosesOneSlash) {
  // Read from the platform table, so a changed default doesn't need a second edit here.
  const std::string kOpenAIDefault(platform::endpointInfo(platform::Endpoint::OpenAI).defaultUrl);
  const std::string kClaudeDefault(platform::endpointInfo(platform::Endpoint::Claude).defaultUrl);
  struct Case {
    const char* name;
    std::string provider;
    std::string baseURL;
    Env env;
    Built expected;
  };
  const Case cases[] = {
      {"one slash removed", "openai", "http://h/", {}, {"http://h", "", false}},
      {"of two, one is left", "openai", "http://h//", {}, {"http://h/", "", false}},
      {"blanks are a base URL", "openai", "  ", {}, {"  ", "", false}},
      {"empty: the default", "openai", "", {}, {kOpenAIDefault, "", false}},
      {"the variable of a claude URL", "claude", " ", {{"ANTHROPIC_BASE_URL", " http://a/ "}}, {"http://a", "", false}},
      {"no variable: the claude default", "claude", "", {}, {kClaudeDefault, "", false}},
      {"openai ignores it", "openai", "", {{"ANTHROPIC_BASE_URL", "http://a"}}, {kOpenAIDefault, "", false}},
      {"indirection", "minimax", "${U}", {{"U", "http://u/"}}, {"http://u", "", false}},
      {"custom without one", "custom", "", {}, {"", "", true}},
      {"a configured versioned URL is used as written", "deepseek", "http://d/v1", {}, {"http://d/v1", "", false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LLMConfig cfg;
    cfg.base_url = c.baseURL;
    auto got = factoryFor(cfg, c.env)->GetProvider(c.provider);
    ASSERT_TRUE(got) << got.error().message();
    const Built b = inspect(**got);
    EXPECT_EQ(b.baseURL, c.expected.baseURL);
    EXPECT_EQ(b.endpoint, c.expected.endpoint);
  }
}

// Follows each vendor from its name to the path of a real request. For the OpenAI-style clients a
// bare host gains "/v1" before "/chat/completions", while a default that already ends in a
// version, such as "/v2", gains only the latter.
TEST(ProviderFactory, DefaultEndpointsReachEachVendorsChatPath) {
  using platform::Endpoint;
  struct Case {
    std::string provider;
    Endpoint endpoint;
    std::string defaultPath;  // of the endpoint's built-in URL
    std::string requestPath;
  };
  const Case cases[] = {
      {"openai", Endpoint::OpenAI, "", "/v1/chat/completions"},
      {"deepseek", Endpoint::DeepSeek, "/v1", "/v1/chat/completions"},
      {"kimi", Endpoint::Kimi, "/v1", "/v1/chat/completions"},
      {"qwen", Endpoint::Qwen, "/compatible-mode/v1", "/compatible-mode/v1/chat/completions"},
      {"ernie", Endpoint::Ernie, "/v2", "/v2/chat/completions"},
      {"spark", Endpoint::Spark, "/v3.5", "/v3.5/chat/completions"},
      {"glm", Endpoint::Glm, "/api/paas/v4", "/api/paas/v4/chat/completions"},
      {"volcengine", Endpoint::Volcengine, "/api/v3", "/api/v3/chat/completions"},
      {"ollama", Endpoint::Ollama, "", "/v1/chat/completions"},
      {"lmstudio", Endpoint::Ollama, "", "/v1/chat/completions"},
      {"claude", Endpoint::Claude, "", "/v1/messages"},
      {"orbilune", Endpoint::OrbiluneGateway, "", "/v1/messages"},
      {"minimax", Endpoint::MiniMax, "/anthropic", "/anthropic/v1/messages"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.provider);
    EXPECT_EQ(vendorEndpoint(c.provider), c.endpoint);
    const std::string def(platform::endpointInfo(c.endpoint).defaultUrl);
    // Only the local servers are spoken to without TLS.
    EXPECT_TRUE(def.starts_with(c.endpoint == Endpoint::Ollama ? "http://localhost:11434" : "https://")) << def;
    const std::size_t hostEnd = def.find('/', def.find("//") + 2);
    EXPECT_EQ(hostEnd == std::string::npos ? "" : def.substr(hostEnd), c.defaultPath);

    FakeHttpServer vendor;
    // The body carries both "choices" and "content", so one reply serves the clients of either
    // wire format.
    vendor.route("POST", c.requestPath,
                 jsonReply(200, R"({"choices":[{"message":{"content":"ok"}}],"content":[{"type":"text","text":"ok"}]})"));
    // Every endpoint points at the fake; this vendor's keeps its default path.
    const auto overrides = [&](std::string_view variable) -> std::optional<std::string> {
      if (variable == platform::endpointVariable(c.endpoint)) return vendor.baseUrl() + c.defaultPath;
      // A factory that picked the wrong vendor's endpoint would send its request below this path
      // and miss the route.
      return vendor.baseUrl() + "/another-endpoint";
    };
    ProviderFactory factory(std::make_shared<SharedLLMConfig>(), quiet(),
                            environment({}, platform::Endpoints::fromLookup(overrides)));
    auto provider = factory.GetProvider(c.provider);
    ASSERT_TRUE(provider) << provider.error().message();
    auto res = (*provider)->Chat(platform::Context::Background(), {});
    ASSERT_TRUE(res) << res.error().message();
    EXPECT_EQ(vendor.requests().at(0).path, c.requestPath);
  }
  EXPECT_FALSE(vendorEndpoint("custom"));
  EXPECT_FALSE(vendorEndpoint("Claude"));
}

// The factory and the test hold the same config object, so edits made through shared reach the
// factory, but a cached client keeps the settings it was built with.
TEST(ProviderFactory, CachesByNameUntilRefresh) {
  auto shared = std::make_shared<SharedLLMConfig>(LLMConfig{.provider = "kimi", .api_key = "old"});
  ProviderFactory factory(shared, quiet(), environment({}));
  auto first = factory.GetProvider("kimi");
  auto again = factory.GetProvider("kimi");
  ASSERT_TRUE(first && again);
  EXPECT_EQ(first->get(), again->get());

  shared->update([](LLMConfig& c) { c.api_key = "new"; });
  EXPECT_EQ(inspect(**factory.GetProvider("kimi")).key, "old");  // edits wait for a refresh
  // Takes no name: it rebuilds the provider the config names at that moment and puts it in the
  // cache.
  auto refreshed = factory.RefreshProvider();
  ASSERT_TRUE(refreshed);
  // Comparing addresses is sound because first still owns the old client, so its memory can't have
  // been reused.
  EXPECT_NE(refreshed->get(), first->get());
  EXPECT_EQ(inspect(**refreshed).key, "new");
  EXPECT_EQ(inspect(**first).key, "old");  // still usable by its holder
  EXPECT_EQ(factory.GetProvider("kimi")->get(), refreshed->get());

  shared->update([](LLMConfig& c) { c.provider = "nope"; });
  auto unsupported = factory.RefreshProvider();
  ASSERT_FALSE(unsupported);
  EXPECT_EQ(unsupported.error().message(), "unsupported provider: nope");
}

// Eight threads ask for the same uncached name; all must get one client, built and logged once.
TEST(ProviderFactory, ConcurrentMissesBuildOneClientAndLogNoKey) {
  CapturedLog log;
  auto factory = factoryFor({.api_key = "sk-secret", .base_url = "$URL"}, {{"URL", "http://h"}}, log.logger);
  std::vector<std::shared_ptr<LLMProvider>> got(8);
  {
    // The threads join when this block closes, so the slots are complete before they are compared.
    // Each thread writes only its own slot of a vector that no longer grows.
    std::vector<std::jthread> threads;
    for (auto& slot : got) {
      threads.emplace_back([&] { slot = *factory->GetProvider("deepseek"); });
    }
  }
  for (const auto& p : got) EXPECT_EQ(p.get(), got[0].get());

  const std::string text = log.text();
  // First and last match agree when the text occurs once, but also when it is absent; the next
  // check requires the entry itself, with the URL as configured, not as resolved.
  EXPECT_EQ(text.find("creating LLM provider"), text.rfind("creating LLM provider")) << text;
  EXPECT_NE(text.find(R"("level":"debug","provider":"deepseek","base_url":"$URL")"), std::string::npos) << text;
  EXPECT_EQ(text.find("sk-secret"), std::string::npos) << text;
}

}  // namespace
}  // namespace orbilune::llm
