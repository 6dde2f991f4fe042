// Which client serves a workspace's work and what goes out: the route
// table, the binding's key and endpoint, the server's provider, and the one
// chat request, with a fake vendor on loopback speaking OpenAI chat
// completions (the server's provider) and Claude messages (bindings).

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "internal/service/workspace/model/tests/workspace_fixture.h"
#include "internal/service/workspace/model/workspace_llm.h"
#include "pkg/llm/provider_factory.h"
#include "pkg/platform/httpclient/outbound_policy.h"
#include "tests/harness/fake_http_server.h"
#include "tests/harness/scoped_env.h"
#include "tests/harness/scripted_provider.h"

namespace orbilune::service::workspace::model::testing {
namespace {

using nlohmann::json;
using orbilune::testing::FakeHttpServer;
using orbilune::testing::FakeReply;
using orbilune::testing::jsonReply;
using orbilune::testing::RecordedRequest;

// The path a request arrives on shows which client sent it: OpenAI clients post to the first,
// clients speaking Claude messages to the second. The tests use this to tell who served the work.
constexpr const char* kChat = "/v1/chat/completions";
constexpr const char* kMessages = "/v1/messages";

// The extra pair of braces round the choice makes "choices" an array holding one object. With one
// pair less, nlohmann would build a plain object and the reply would no longer have the shape of a
// chat completion.
std::string completion(const std::string& content) {
  return json{{"id", "c1"},
              {"object", "chat.completion"},
              {"model", "echo"},
              {"choices", {{{"index", 0}, {"message", {{"role", "assistant"}, {"content", content}}},
                            {"finish_reason", "stop"}}}}}
      .dump();
}

// The Claude counterpart: the text sits in a list of content blocks, so the same extra braces are
// needed, and the token usage is part of the reply.
std::string messagesReply(const std::string& text) {
  return json{{"id", "m1"},
              {"type", "message"},
              {"role", "assistant"},
              {"model", "echo"},
              {"content", {{{"type", "text"}, {"text", text}}}},
              {"stop_reason", "end_turn"},
              {"usage", {{"input_tokens", 1}, {"output_tokens", 2}}}}
      .dump();
}

// Priority, cost tier and status are fixed, because these tests vary who serves a route and not
// how routes are ranked.
ModelRoute route(std::string id, std::string provider, std::string model, std::vector<std::string> capabilities) {
  return {.id = std::move(id),
          .provider = std::move(provider),
          .model = std::move(model),
          .capabilities = std::move(capabilities),
          .priority = 10,
          .cost_tier = "standard",
          .status = "active"};
}

// The tests change the fields below, then call generate, which builds a new WorkspaceLLM from
// their current values. The fake vendor plays both the server's provider and the bindings'
// endpoints, and its recorded requests show what really went out.
class WorkspaceModels : public WorkspaceModelTest {
 protected:
  WorkspaceModels() {
    // Both canned replies are padded with blanks and newlines, so a test that expects the bare
    // sentence also checks that the generated text is trimmed.
    vendor.route("POST", kChat, jsonReply(200, completion(" \n server says hi \n ")));
    vendor.route("POST", kMessages, jsonReply(200, messagesReply("\n binding says hi  ")));
    useServer(true, "server-model");
  }

  // The server's provider: an OpenAI client on the fake, with or without a usable key.
  void useServer(bool hasKey, const std::string& defaultModel) {
    // The client carries "server-key" whatever hasKey says. A test passing false therefore shows
    // that the flag alone takes the server's provider out of use.
    auto client = llm::NewProviderClient("openai", vendor.baseUrl(), "server-key", platform::Endpoints::defaults());
    ASSERT_TRUE(client) << client.error().message();
    live->setModel({*client, defaultModel, hasKey});
  }

  // A route table other than the built-in one (the runtime's settings are
  // fixed at its start, so a runtime of its own).
  void useRoutes(std::vector<ModelRoute> routes) {
    // The new runtime gets a copy of the current model settings in a LiveSettings of its own, so
    // later useServer calls do not reach it. Call useServer first and useRoutes after it;
    // resetting routed goes back to the shared runtime.
    const ModelSnapshot now = runtime->snapshot();
    WorkspaceSettings settings;
    settings.modelRouter.models = std::move(routes);
    routed = std::make_shared<WorkspaceRuntime>(WorkspaceRuntime::Options{
        .live = std::make_shared<llm::LiveSettings>(
            nullptr, llm::LiveSettings::Model{now.provider, now.defaultModel, now.hasDefaultProvider}, ""),
        .settings = std::move(settings)});
  }

  // A stored binding, its key sealed as the binding routes seal it.
  void storeBinding(orbilune::model::WorkspaceModelBinding b, const std::string& plainKey) {
    // The ID is derived from the workspace, so a second binding for the same workspace would
    // repeat it. Tests that store several in turn delete the old row first.
    b.ID = "binding-" + b.WorkspaceID;
    // An empty key is stored empty rather than sealed, which gives the row that stands for a
    // binding without a key.
    if (!plainKey.empty()) {
      auto sealed = bindings.sealBindingKey(plainKey);
      ASSERT_TRUE(sealed);
      b.APIKey = *sealed;
    }
    b.CreatedAt = b.UpdatedAt = utcAt(kNow);
    ASSERT_TRUE(repos.modelBindings->Create(ctx, b));
  }

  // The key service is a plain member of the fixture, so it is passed as a shared_ptr with no
  // owner (the aliasing constructor on an empty pointer). Nothing deletes it, and the returned
  // object must not outlive the fixture. The routed runtime takes precedence as soon as one is
  // set.
  WorkspaceLLM models() const {
    return WorkspaceLLM({.bindings = repos.modelBindings,
                         .keys = std::shared_ptr<const ModelBindingService>(std::shared_ptr<void>(), &bindings),
                         .runtime = routed ? routed : runtime,
                         .endpoints = endpoints,
                         .allowedHosts = allowedHosts,
                         .serverBaseURL = serverBaseURL,
                         .resolve = resolve,
                         .allow = allow});
  }

  platform::Result<GeneratedText> generate(const std::string& taskType, const std::string& prompt = "Write a line") {
    return models().generateTextForTask(ctx, kWorkspace, taskType, prompt);
  }

  // Matches the whole path, so requests to prefixed paths such as "/gateway/v1/messages" are not
  // counted. The order of arrival is kept, which lets callers read the latest request with back().
  std::vector<RecordedRequest> sent(const std::string& path) const {
    std::vector<RecordedRequest> out;
    for (auto& r : vendor.requests()) {
      if (r.path == path) out.push_back(r);
    }
    return out;
  }

  static constexpr const char* kWorkspace = "ws-1";
  FakeHttpServer vendor;
  // Null means the built-in table on the shared runtime, which follows changes made through
  // useServer.
  std::shared_ptr<WorkspaceRuntime> routed;
  platform::Endpoints endpoints = platform::Endpoints::defaults();
  // The fake is on loopback: listed, as an operator lists a local model server.
  std::vector<std::string> allowedHosts = {"127.0.0.1"};
  std::function<std::string()> serverBaseURL;
  // Stands in for name lookup in the address checks: it returns the addresses of a host, or an
  // error. Empty unless a test sets it.
  std::function<platform::Result<std::vector<std::string>>(std::string_view)> resolve;
  // Decides for an address and port whether a binding may connect there, letting a test treat the
  // fake on loopback as a public server.
  std::function<bool(std::string_view, uint16_t)> allow;
};

// Checks how the work is labelled, not what was sent: a route's label can name a provider other
// than the one that really answered.
void expectDescribed(const GeneratedText& out, const std::string& provider, const std::string& model,
                     const std::string& mode, const std::string& source) {
  EXPECT_EQ(out.provider, provider);
  EXPECT_EQ(out.model, model);
  EXPECT_EQ(out.routingMode, mode);
  EXPECT_EQ(out.source, source);
}

TEST_F(WorkspaceModels, WithoutABindingTheBuiltInTextRouteRunsOnTheServersProvider) {
  const std::string prompt = "Write a greeting for the shop";
  auto out = generate("", prompt);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(out->text, "server says hi");
  // The source reads as the router, the route's ID and then whose provider served. Without a
  // binding that last part is "global_fallback", while the provider and model are still those of
  // the route.
  expectDescribed(*out, "orbilune", "server-model", "router", "model_router:default-text:global_fallback");
  // Compared as text, so the compact form and the alphabetical key order are pinned too.
  EXPECT_EQ(out->usageMetadata(),
            R"({"model":"server-model","provider":"orbilune","routing_mode":"router",)"
            R"("source":"model_router:default-text:global_fallback"})");

  const auto calls = sent(kChat);
  ASSERT_EQ(calls.size(), 1u);
  const json body = json::parse(calls[0].body);
  EXPECT_EQ(body["model"], "server-model");
  EXPECT_EQ(body["max_tokens"], 1200);
  EXPECT_DOUBLE_EQ(body["temperature"].get<double>(), 0.7);
  // The whole array is compared, so a system message or a second turn added to the request would
  // fail here.
  EXPECT_EQ(body["messages"], json::parse(R"([{"role":"user","content":")" + prompt + R"("}])"));
  EXPECT_FALSE(body.contains("tools"));
  EXPECT_EQ(calls[0].header("Authorization"), "Bearer server-key");

  // Every task type reaches the text route through its chain; nothing retries.
  for (const char* type : {"cover", "lead_reply", "post", "short_video"}) {
    auto typed = generate(type);
    ASSERT_TRUE(typed) << type << ": " << typed.error().message();
    EXPECT_EQ(typed->source, "model_router:default-text:global_fallback") << type;
  }
  // One request from the first call plus four from the loop; a retry or a second attempt would
  // push the count above five.
  EXPECT_EQ(sent(kChat).size(), 5u);
}

TEST_F(WorkspaceModels, ABindingWithAKeyLendsItToTheRouteAndSpeaksClaudeMessagesAtItsEndpoint) {
  // The route's provider wins: an "openai" binding is called as the product gateway.
  for (const char* provider : {"orbilune", "openai"}) {
    SCOPED_TRACE(provider);
    ASSERT_TRUE(store.db->exec(ctx, "DELETE FROM workspace_model_bindings"));
    // The base URL is padded on purpose: the request arrives only if the blanks are trimmed before
    // the URL is used.
    storeBinding({.WorkspaceID = kWorkspace, .Provider = provider, .BaseURL = "  " + vendor.baseUrl() + " ",
                  .DefaultModel = "binding-model", .RoutingMode = "single", .Status = "active"},
                 "K-" + std::string(provider));
    const std::size_t before = sent(kMessages).size();
    auto out = generate("copywriting");
    ASSERT_TRUE(out) << out.error().message();
    EXPECT_EQ(out->text, "binding says hi");
    // The binding lends its key and endpoint but not its model: "server-model" comes from the
    // route, and "binding-model" is not used. An "openai" binding called on its own terms would
    // have posted to the chat completions path instead.
    expectDescribed(*out, "orbilune", "server-model", "router", "model_router:default-text:workspace_binding");
    const auto calls = sent(kMessages);
    ASSERT_EQ(calls.size(), before + 1);
    // Each provider's row has a key of its own, so this also shows that the key was read from the
    // current row and not kept from the round before.
    EXPECT_EQ(calls.back().header("x-api-key"), "K-" + std::string(provider));
    const json body = json::parse(calls.back().body);
    EXPECT_EQ(body["model"], "server-model");
    EXPECT_EQ(body["max_tokens"], 1200);
    EXPECT_EQ(body["messages"], json::parse(R"([{"role":"user","content":"Write a line"}])"));
  }
  EXPECT_TRUE(sent(kChat).empty());

  // Nothing is cached: a new key counts from the next request.
  ASSERT_TRUE(bindings.update(ctx, kWorkspace, {.APIKey = "K-new"}));
  ASSERT_TRUE(generate("text"));
  EXPECT_EQ(sent(kMessages).back().header("x-api-key"), "K-new");
}

TEST_F(WorkspaceModels, ABindingKeyThatNamesAVariableGoesOutAsWritten) {
  // The variable is really set, so if the key were expanded there would be a value to find. The
  // binding's key is the workspace's text and must not pull a value from the server's environment
  // into a request.
  orbilune::testing::ScopedEnv secret("SECRET_VAR", "the-servers-secret");
  storeBinding({.WorkspaceID = kWorkspace, .Provider = "claude", .BaseURL = vendor.baseUrl(),
                .DefaultModel = "binding-model", .RoutingMode = "single", .Status = "active"},
               "$SECRET_VAR");
  // Routed, and without routing (a table that serves no text).
  ASSERT_TRUE(generate("text"));
  // "planning" tries planning, playbook, sop and text, and this table offers only image. The
  // binding's client is then made without a route, a second path on which the key must stay as
  // written.
  useRoutes({route("img", "claude", "img-model", {"image"})});
  auto direct = generate("planning");
  ASSERT_TRUE(direct) << direct.error().message();
  EXPECT_EQ(direct->source, "workspace_binding");
  const auto calls = sent(kMessages);
  ASSERT_EQ(calls.size(), 2u);
  for (const auto& c : calls) {
    EXPECT_EQ(c.header("x-api-key"), "$SECRET_VAR");
    EXPECT_EQ(c.body.find("the-servers-secret"), std::string::npos);
  }
}

TEST_F(WorkspaceModels, WithoutARouteTheBindingServesDirectlyElseTheServersProvider) {
  // No active route serves "text", and "planning" matches none.
  const std::vector<ModelRoute> noText = {route("img", "orbilune", "img-model", {"image"})};
  struct Case {
    const char* name;
    bool binding;
    orbilune::model::WorkspaceModelBinding row;
    std::string key;
    std::string serverDefaultModel;
    std::string provider, model, mode, source;
    const char* path;
  };
  // The base row that the cases copy and edit. Its routing mode is padded, so the expected "smart"
  // checks the trimming, and its base URL is filled in inside the loop.
  const orbilune::model::WorkspaceModelBinding claude{.WorkspaceID = kWorkspace,
                                                      .Provider = "claude",
                                                      .BaseURL = "",
                                                      .DefaultModel = "binding-model",
                                                      .RoutingMode = " smart ",
                                                      .Status = "active"};
  auto with = [&](auto edit) {
    orbilune::model::WorkspaceModelBinding b = claude;
    edit(b);
    return b;
  };
  // Two fallbacks are told apart. With a binding row that cannot serve, the work is labelled
  // "global" and "global_fallback"; with no row at all it is "orbilune" and "cloud_default". Both
  // go to the server's provider, with its default model or, if that is empty, "claude-opus-4-7".
  const Case cases[] = {
      {"a binding that can serve", true, claude, "K", "server-model", "claude", "binding-model", "smart",
       "workspace_binding", kMessages},
      {"a blank routing mode is single", true, with([](auto& b) { b.RoutingMode = "  "; }), "K", "server-model",
       "claude", "binding-model", "single", "workspace_binding", kMessages},
      {"a provider no client is made for", true, with([](auto& b) { b.Provider = "foo"; }), "K", "server-model",
       "global", "server-model", "fallback", "global_fallback", kChat},
      {"a padded provider is no provider", true, with([](auto& b) { b.Provider = " claude"; }), "K", "",
       "global", "claude-opus-4-7", "fallback", "global_fallback", kChat},
      {"a binding without a key", true, claude, "", "server-model", "global", "server-model", "fallback",
       "global_fallback", kChat},
      {"no binding row", false, {}, "", "", "orbilune", "claude-opus-4-7", "fallback", "cloud_default", kChat},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(store.db->exec(ctx, "DELETE FROM workspace_model_bindings"));
    orbilune::model::WorkspaceModelBinding row = c.row;
    // The padded spelling gets the fake's address as well. If " claude" were accepted as a
    // provider, its request would arrive on the messages path and the count on the chat path would
    // be short.
    if (row.Provider == "claude" || row.Provider == " claude") row.BaseURL = vendor.baseUrl();
    if (c.binding) storeBinding(row, c.key);
    // This has to come before useRoutes, which copies the server's settings as they are at that
    // moment.
    useServer(true, c.serverDefaultModel);
    useRoutes(noText);
    // Counted before resolving as well as generating, so the single extra request expected below
    // also means that resolving on its own sends nothing on this path.
    const std::size_t before = sent(c.path).size();

    auto resolved = models().resolveWorkspaceLLM(ctx, kWorkspace);
    ASSERT_TRUE(resolved) << resolved.error().message();
    EXPECT_EQ(resolved->source, c.source);
    auto out = generate("planning");
    ASSERT_TRUE(out) << out.error().message();
    expectDescribed(*out, c.provider, c.model, c.mode, c.source);
    const auto calls = sent(c.path);
    ASSERT_EQ(calls.size(), before + 1);
    EXPECT_EQ(json::parse(calls.back().body)["model"], c.model);
  }
}

TEST_F(WorkspaceModels, ABlankBaseURLMeansTheGatewayWhenRoutedAndTheVendorsDefaultWhenNot) {
  // Both endpoints lead to the same fake, under different path prefixes, so the reply text tells
  // which default was taken for the blank base URL.
  endpoints = platform::Endpoints::fromLookup([&](std::string_view variable) -> std::optional<std::string> {
    if (variable == platform::endpointVariable(platform::Endpoint::OrbiluneGateway)) return vendor.baseUrl() + "/gateway";
    if (variable == platform::endpointVariable(platform::Endpoint::Claude)) return vendor.baseUrl() + "/claude";
    return std::nullopt;
  });
  vendor.route("POST", "/gateway/v1/messages", jsonReply(200, messagesReply("from the gateway")));
  vendor.route("POST", "/claude/v1/messages", jsonReply(200, messagesReply("from the vendor")));
  storeBinding({.WorkspaceID = kWorkspace, .Provider = "claude", .BaseURL = "",
                .DefaultModel = "binding-model", .RoutingMode = "single", .Status = "active"},
               "K");
  // The route's provider is "orbilune", so the blank URL becomes the gateway's even though the
  // binding names "claude". Without a text route, further down, the binding's own provider picks
  // the default.
  auto routedOut = generate("text");
  ASSERT_TRUE(routedOut) << routedOut.error().message();
  EXPECT_EQ(routedOut->text, "from the gateway");
  useRoutes({route("img", "claude", "img-model", {"image"})});
  auto direct = generate("text");
  ASSERT_TRUE(direct) << direct.error().message();
  EXPECT_EQ(direct->text, "from the vendor");
  EXPECT_EQ(vendor.requests().size(), 2u);
}

TEST_F(WorkspaceModels, ARouteProviderWithNoClientStillNamesTheWorkServedByTheServer) {
  // No client can be made for "foo", so the binding's key cannot be lent to the route. The
  // server's provider takes the work and is asked for the route's model, trimmed to "foo-model".
  useRoutes({route("odd", "foo", " foo-model ", {"text"})});
  storeBinding({.WorkspaceID = kWorkspace, .Provider = "claude", .BaseURL = vendor.baseUrl(),
                .DefaultModel = "binding-model", .RoutingMode = "single", .Status = "active"},
               "K");
  auto out = generate("text");
  ASSERT_TRUE(out) << out.error().message();
  expectDescribed(*out, "foo", "foo-model", "router", "model_router:odd:global_fallback");
  EXPECT_NE(out->usageMetadata().find(R"("provider":"foo")"), std::string::npos);
  ASSERT_EQ(sent(kChat).size(), 1u);
  EXPECT_EQ(json::parse(sent(kChat)[0].body)["model"], "foo-model");

  // Without a server provider the binding serves on its own terms.
  useServer(false, "server-model");
  useRoutes({route("odd", "foo", "foo-model", {"text"})});
  auto direct = generate("text");
  ASSERT_TRUE(direct) << direct.error().message();
  expectDescribed(*direct, "claude", "binding-model", "single", "workspace_binding");
}

TEST_F(WorkspaceModels, ADisabledGatewayOrNoModelAnywhereFailsWithTheTextsCallersLookFor) {
  storeBinding({.WorkspaceID = kWorkspace, .Provider = "claude", .BaseURL = vendor.baseUrl(),
                .DefaultModel = "binding-model", .RoutingMode = "single", .Status = "disabled"},
               "K");
  // Runs once with a route that could serve and once without. In both rounds the server's provider
  // is usable, yet a disabled binding stops the work instead of falling back to it.
  for (bool routedTable : {false, true}) {
    if (routedTable) useRoutes({route("img", "claude", "img-model", {"image"})});
    auto out = generate("text");
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message(), "workspace model gateway is disabled");
    // Callers tell the two failures apart with this check, so a disabled gateway must not pass for
    // a provider that was never set up.
    EXPECT_FALSE(isLLMNotConfigured(out.error()));
    auto direct = models().resolveWorkspaceLLM(ctx, kWorkspace);
    ASSERT_FALSE(direct);
    EXPECT_EQ(direct.error().message(), "workspace model gateway is disabled");
  }
  // "Disabled" is another status: the gateway stays on.
  ASSERT_TRUE(store.db->exec(ctx, "UPDATE workspace_model_bindings SET status = 'Disabled'"));
  EXPECT_TRUE(generate("text"));

  // A server provider without a key does not count, nor does a binding without one.
  routed.reset();
  useServer(false, "server-model");
  ASSERT_TRUE(store.db->exec(ctx, "UPDATE workspace_model_bindings SET status = 'active', api_key = ''"));
  for (bool bindingRow : {true, false}) {
    if (!bindingRow) {
      ASSERT_TRUE(store.db->exec(ctx, "DELETE FROM workspace_model_bindings"));
    }
    auto out = generate("text");
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message(), "LLM provider is not configured");
    EXPECT_TRUE(isLLMNotConfigured(out.error()));
  }
  EXPECT_EQ(vendor.requests().size(), 1u);  // only the "Disabled" one
}

// A binding's base URL is any owner's text: it reaches a private address,
// loopback in any spelling or a name resolving to one, only when the
// operator lists its host, and a redirect from a public stand-in is never
// followed.
TEST_F(WorkspaceModels, ABindingReachesOnlyPublicAddressesUnlessItsHostIsListed) {
  allowedHosts.clear();
  // "mixed.test" has a public address and a loopback one: a single private address among the
  // answers is enough to refuse the host.
  const std::map<std::string, std::vector<std::string>> names = {
      {"private.test", {"10.0.0.5"}}, {"loop.test", {"127.0.0.1"}}, {"mixed.test", {"93.184.216.34", "127.0.0.1"}}};
  std::vector<std::string> asked;
  resolve = [&](std::string_view host) -> platform::Result<std::vector<std::string>> {
    asked.emplace_back(host);
    const auto it = names.find(std::string(host));
    // A name outside the table fails with a lookup error, which lacks the blocked text. Had
    // "localhost" been looked up here, the check on the message would fail.
    if (it == names.end()) return platform::fail("lookup " + std::string(host) + ": no such host");
    return it->second;
  };
  const std::string port = std::to_string(vendor.port());
  const auto bind = [&](const std::string& provider, const std::string& baseURL) {
    ASSERT_TRUE(store.db->exec(ctx, "DELETE FROM workspace_model_bindings"));
    storeBinding({.WorkspaceID = kWorkspace, .Provider = provider, .BaseURL = baseURL, .DefaultModel = "binding-model",
                  .RoutingMode = "single", .Status = "active"},
                 "K");
  };
  for (const std::string& baseURL : std::vector<std::string>{
           "http://127.0.0.1:" + port, "http://[::1]:" + port, "http://localhost:" + port, "http://LocalHost.:" + port,
        "http://2130706433:" + port, "http://private.test:" + port, "http://loop.test:" + port,
        "http://mixed.test:" + port, "http://169.254.169.254", "http://100.100.100.200", "http://10.1.2.3:8080"}) {
    SCOPED_TRACE(baseURL);
    bind("claude", baseURL);
    auto out = generate("text");
    ASSERT_FALSE(out);
    EXPECT_NE(out.error().message().find(platform::httpclient::kBlockedText), std::string::npos)
        << out.error().message();
  }
  // Without a route the binding's own client is refused alike.
  useRoutes({route("img", "claude", "img-model", {"image"})});
  bind("openai", "http://127.0.0.1:" + port);
  auto direct = generate("text");
  ASSERT_FALSE(direct);
  EXPECT_NE(direct.error().message().find(platform::httpclient::kBlockedText), std::string::npos);
  EXPECT_TRUE(vendor.requests().empty());
  // Only real names are looked up, once each and in order. Numeric addresses and the spellings of
  // localhost are decided without a lookup.
  EXPECT_EQ(asked, (std::vector<std::string>{"private.test", "loop.test", "mixed.test"}));

  // Listed hosts, as written or in brackets, on any port.
  routed.reset();
  allowedHosts = {" LOCALHOST ", "[::1]"};
  bind("claude", "http://localhost:" + port);
  auto listed = generate("text");
  ASSERT_TRUE(listed) << listed.error().message();
  EXPECT_EQ(listed->text, "binding says hi");
  EXPECT_EQ(sent(kMessages).size(), 1u);
  EXPECT_TRUE(platform::httpclient::isListedHost(allowedHosts, "https://[::1]:9/x"));
  EXPECT_FALSE(platform::httpclient::isListedHost(allowedHosts, "http://127.0.0.1:" + port));

  // A public stand-in (the fake, called public by the seams) is reached;
  // its redirect to another loopback server is not followed.
  FakeHttpServer elsewhere;
  // Answers any request with a valid reply, so a followed redirect would succeed and be recorded
  // instead of failing for some other reason.
  elsewhere.routePrefix("*", "/", jsonReply(200, messagesReply("elsewhere")));
  allowedHosts.clear();
  // Only the fake's own port counts as public; the second server, on the same address but another
  // port, does not.
  allow = [&](std::string_view ip, uint16_t p) { return ip == "127.0.0.1" && p == vendor.port(); };
  const auto publicNames = names;
  resolve = [&](std::string_view host) -> platform::Result<std::vector<std::string>> {
    if (host == "public.test") return std::vector<std::string>{"127.0.0.1"};
    return publicNames.at(std::string(host));
  };
  // A 307 asks the client to repeat the POST with its body, so following it would hand the prompt
  // to the other server.
  vendor.route("POST", "/moved/v1/messages",
               FakeReply{.status = 307, .headers = {{"Location", elsewhere.baseUrl() + "/v1/messages"}}, .body = "moved"});
  bind("claude", "http://public.test:" + port);
  auto reached = generate("text");
  ASSERT_TRUE(reached) << reached.error().message();
  EXPECT_EQ(reached->text, "binding says hi");
  bind("claude", "http://public.test:" + port + "/moved");
  auto redirected = generate("text");
  ASSERT_FALSE(redirected);
  // The redirect comes back as an ordinary failure carrying the status and the body.
  EXPECT_EQ(redirected.error().message(), "unexpected status 307: moved");
  bind("claude", "http://private.test:" + port);
  EXPECT_FALSE(generate("text"));
  EXPECT_TRUE(elsewhere.requests().empty());
}

// What the operator configured stays reachable wherever it is: the server's
// own base URL and an overridden endpoint; the local vendors' default port
// is not, unless listed.
TEST_F(WorkspaceModels, TheConfiguredEndpointsAreTrustedAndTheLocalVendorDefaultOnlyWhenListed) {
  allowedHosts.clear();
  useRoutes({route("img", "claude", "img-model", {"image"})});  // the binding's own provider serves
  const auto bind = [&](const std::string& provider, const std::string& baseURL) {
    ASSERT_TRUE(store.db->exec(ctx, "DELETE FROM workspace_model_bindings"));
    storeBinding({.WorkspaceID = kWorkspace, .Provider = provider, .BaseURL = baseURL, .DefaultModel = "binding-model",
                  .RoutingMode = "single", .Status = "active"},
                 "K");
  };

  bind("ollama", "");  // the local vendors' default: a port on this machine
  auto local = generate("text");
  ASSERT_FALSE(local);
  EXPECT_NE(local.error().message().find(platform::httpclient::kBlockedText), std::string::npos)
      << local.error().message();

  // The server's URL ends in "/v1" and the binding's does not, and the binding is still let
  // through, so the two need not be equal as text. The reply is the fake's chat completion, since
  // an "openai" binding without a route speaks that format.
  serverBaseURL = [&] { return vendor.baseUrl() + "/v1"; };
  bind("openai", vendor.baseUrl());
  auto own = generate("text");
  ASSERT_TRUE(own) << own.error().message();
  EXPECT_EQ(own->text, "server says hi");

  // Cleared so that the next success can rest only on the overridden endpoint. The binding stored
  // after it is the same as the one refused at the start.
  serverBaseURL = nullptr;
  endpoints = platform::Endpoints::fromLookup([&](std::string_view variable) -> std::optional<std::string> {
    if (variable == platform::endpointVariable(platform::Endpoint::Ollama)) return vendor.baseUrl();
    return std::nullopt;
  });
  bind("ollama", "");
  auto overridden = generate("text");
  ASSERT_TRUE(overridden) << overridden.error().message();
  // The two that were let through; the refused first attempt never reached the fake.
  EXPECT_EQ(sent(kChat).size(), 2u);
}

TEST_F(WorkspaceModels, AVendorOrStoreFailureIsPassedOnUnchangedWithoutRetry) {
  // The second scripted answer is a success, so a retry would turn the failure into "late" instead
  // of passing it on.
  const auto failing = std::make_shared<orbilune::testing::ScriptedProvider>(
      std::vector<platform::Result<std::string>>{platform::fail("vendor is down"), std::string("late")});
  live->setModel({failing, "server-model", true});
  auto out = generate("text");
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message(), "vendor is down");
  EXPECT_EQ(failing->requests().size(), 1u);

  // With the table gone the binding cannot be read. That error has to surface rather than count as
  // "no binding", which would send the work to the server's provider; the request count stays at
  // one.
  ASSERT_TRUE(store.db->exec(ctx, "DROP TABLE workspace_model_bindings"));
  auto broken = generate("text");
  ASSERT_FALSE(broken);
  EXPECT_NE(broken.error().message().find("workspace_model_bindings"), std::string::npos)
      << broken.error().message();
  EXPECT_EQ(failing->requests().size(), 1u);
}

}  // namespace
}  // namespace orbilune::service::workspace::model::testing
