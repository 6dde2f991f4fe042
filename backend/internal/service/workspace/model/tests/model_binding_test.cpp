// The model binding: labels, the status block, the default binding shown
// for a workspace without a row, changes, and the key sealed at rest.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "internal/service/workspace/model/tests/workspace_fixture.h"
#include "tests/harness/scoped_env.h"
#include "tests/harness/scripted_provider.h"

namespace orbilune::service::workspace::model::testing {
namespace {

using orbilune::model::WorkspaceModelBinding;

TEST(ProviderLabel, KnownProvidersTheirTextOrUnconfigured) {
  // Matching is exact after trimming: " openai " gets its label, while "Claude" with a capital is
  // not a known provider and is shown as its own text.
  const std::pair<const char*, const char*> cases[] = {
      {"claude", "Claude / sun2api"}, {"custom", "Custom Endpoint"}, {" openai ", "OpenAI / new-api"},
      {"orbilune", "OrbiLune Model Gateway"}, {"Claude", "Claude"}, {" deepseek ", "deepseek"},
      {"  ", "Unconfigured Provider"}};
  for (const auto& [provider, label] : cases) EXPECT_EQ(cloudModelProviderLabel(provider), label) << provider;
}

TEST(BindingStatus, ReadinessNeedsAnEnabledGatewayAProviderAModelAndAUsableKey) {
  // A binding that is ready once it has a key; the cases below change one thing about it at a
  // time, except the last, which blanks everything.
  const WorkspaceModelBinding full{.Provider = "openai", .BaseURL = "https://x", .DefaultModel = "m",
                                   .Status = "active"};
  struct Case {
    const char* name;
    WorkspaceModelBinding binding;
    std::string key;
    bool serverDefault;
    bool ready;
    std::string keyStatus;
    std::vector<std::string> missing;
    std::string health;
  };
  const std::string kReady = "Model gateway is managed by the cloud workspace settings.";
  const std::string kIncomplete = "Model gateway configuration is incomplete. Add the missing provider, model, or key.";
  const std::string kDisabled =
      "Model gateway is disabled. Re-enable it in workspace settings to use AI generation.";
  // Works on a copy, so an edit in one case cannot leak into the next.
  auto with = [&](auto edit) {
    WorkspaceModelBinding b = full;
    edit(b);
    return b;
  };
  // Ready means the status is not exactly "disabled", provider and model are not blank, and there
  // is a key, either the binding's own or the server's provider standing in. A key of one space
  // counts as none. The disabled case still reports "managed" with nothing missing, since those
  // fields describe the configuration and not the switch. A blank base URL is listed as missing,
  // yet the gateway stays ready.
  const Case cases[] = {
      {"complete with its own key", full, "sk", false, true, "managed", {}, kReady},
      {"no key, no server provider", full, " ", false, false, "missing", {"api_key"}, kIncomplete},
      {"no key, the server's provider", full, "", true, true, "managed", {}, kReady},
      {"disabled", with([](auto& b) { b.Status = "disabled"; }), "sk", true, false, "managed", {}, kDisabled},
      {"Disabled is not disabled", with([](auto& b) { b.Status = "Disabled"; }), "sk", false, true, "managed", {},
       kReady},
      {"a blank status is active", with([](auto& b) { b.Status = " "; }), "sk", false, true, "managed", {}, kReady},
      {"a blank base URL is missing but not needed", with([](auto& b) { b.BaseURL = " "; }), "sk", false, true,
       "managed", {"base_url"}, kReady},
      {"everything blank",
       with([](auto& b) {
         // Clears the three fields by both kinds of blank, empty and a single space.
         b.Provider = "";
         b.BaseURL = "";
         b.DefaultModel = " ";
       }),
       "", false, false, "missing", {"provider", "base_url", "default_model", "api_key"}, kIncomplete},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The source is passed straight through to effectiveSource, whatever the binding holds.
    const ModelBindingStatus s = workspaceModelBindingStatus(true, "workspace_binding", c.binding, c.key, c.serverDefault);
    EXPECT_EQ(s.gatewayReady, c.ready);
    EXPECT_EQ(s.keyStatus, c.keyStatus);
    EXPECT_EQ(s.missingFields, c.missing);
    EXPECT_EQ(s.healthMessage, c.health);
    EXPECT_EQ(s.managedBy, "cloud");
    EXPECT_EQ(s.effectiveSource, "workspace_binding");
  }
}

// Adds a way to swap the server's model settings during a test, so that one service instance can
// be seen under several of them.
class Bindings : public WorkspaceModelTest {
 protected:
  // hasKey, not the presence of a provider, decides whether the server counts as having a default
  // provider.
  void useServerProvider(bool hasKey, std::string model = "") {
    live->setModel({orbilune::testing::ScriptedProvider::replying("x"), model, hasKey});
  }
};

TEST_F(Bindings, WithoutARowTheDefaultBindingIsShownAndNeverStored) {
  struct Case {
    const char* name;
    bool provider, hasKey;
    std::string serverModel;
    bool hasAPIKey, ready;
    std::string model, keyStatus;
    std::vector<std::string> missing;
  };
  // The first two cases must look alike: a key without a provider and a provider without a key are
  // both no default provider. In the third, " gpt-x " is expected back as "gpt-x".
  const Case cases[] = {
      {"no provider at all", false, false, "", false, false, "claude-opus-4-7", "missing", {"api_key"}},
      {"a keyless provider", true, false, "", false, false, "claude-opus-4-7", "missing", {"api_key"}},
      {"the server's provider and model", true, true, " gpt-x ", true, true, "gpt-x", "managed", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.provider) useServerProvider(c.hasKey, c.serverModel);
    else live->setModel({nullptr, "", true});  // a key without a provider is no provider
    // Asked twice on purpose; the differing ids checked below show that each call builds a fresh
    // binding.
    auto first = bindings.get(ctx, "w1", false);
    auto second = bindings.get(ctx, "w1", false);
    // Both results must hold a value before they are dereferenced.
    ASSERT_TRUE(first && second);
    const auto& b = first->binding;
    EXPECT_EQ(first->status.effectiveSource, "cloud_default");
    EXPECT_EQ(b.WorkspaceID, "w1");
    EXPECT_EQ(b.Provider, "orbilune");
    EXPECT_EQ(b.BaseURL, "https://gateway.test");
    EXPECT_EQ(b.DefaultModel, c.model);
    EXPECT_EQ(b.AvailableModels, "claude-opus-4-7,claude-sonnet-4-6,claude-haiku-4-5");
    EXPECT_EQ(b.RoutingMode, "single");
    EXPECT_EQ(b.Status, "active");
    EXPECT_EQ(first->status.providerLabel, "OrbiLune Model Gateway");
    // The default binding has no key of its own, so a usable key can only come from the server's
    // provider.
    EXPECT_EQ(first->hasAPIKey, c.hasAPIKey);
    EXPECT_EQ(first->status.gatewayReady, c.ready);
    EXPECT_EQ(first->status.keyStatus, c.keyStatus);
    EXPECT_EQ(first->status.missingFields, c.missing);
    EXPECT_FALSE(first->status.canManageModelGateway);
    EXPECT_NE(b.ID, second->binding.ID);
  }
  // Checked after all the cases, so it covers all six reads.
  EXPECT_EQ(store.count("SELECT COUNT(*) FROM workspace_model_bindings"), 0);
}

TEST_F(Bindings, AChangeInsertsTheRowOnceAndLaterChangesKeepWhatTheyDoNotName) {
  // Only two fields are named, both with outer spaces. The rest must come from the default
  // binding, as the base URL and model checks below confirm.
  auto made = bindings.update(ctx, "w1", {.Provider = " openai ", .APIKey = " sk-test-123 "});
  ASSERT_TRUE(made) << made.error().message();
  EXPECT_EQ(made->binding.Provider, "openai");
  EXPECT_EQ(made->status.providerLabel, "OpenAI / new-api");
  // Since the row now exists, the source is no longer "cloud_default".
  EXPECT_EQ(made->status.effectiveSource, "workspace_binding");
  EXPECT_TRUE(made->status.canManageModelGateway);
  EXPECT_TRUE(made->hasAPIKey);
  EXPECT_EQ(made->binding.APIKey, "");  // never in a view
  EXPECT_EQ(made->binding.BaseURL, "https://gateway.test");
  EXPECT_EQ(made->binding.DefaultModel, "claude-opus-4-7");

  // Sealed at rest, and opened only by the service.
  const std::string stored = text("SELECT api_key FROM workspace_model_bindings");
  // Reads the column directly, past the service, to see what is really on disk.
  EXPECT_TRUE(platform::sealer::SecretSealer::isSealed(stored)) << stored;
  EXPECT_EQ(stored.find("sk-test-123"), std::string::npos);
  auto row = repos.modelBindings->GetByWorkspace(ctx, "w1");
  // Two checks in one: the query succeeded, and it found a row.
  ASSERT_TRUE(row && *row);
  // The opened key has no outer spaces, so trimming happened before sealing.
  EXPECT_EQ(bindings.bindingKey(**row), "sk-test-123");

  // The next GET shows the stored row.
  auto shown = bindings.get(ctx, "w1", true);
  ASSERT_TRUE(shown);
  // The id shown after the insert is the stored one, not one made for the reply.
  EXPECT_EQ(shown->binding.ID, made->binding.ID);
  EXPECT_EQ(shown->status.effectiveSource, "workspace_binding");

  // An empty key keeps the stored one; other fields change as named.
  clock->advance(std::chrono::seconds(5));
  // Leaves the provider out and gives a key of spaces only. Both must keep their stored values,
  // while the base URL and status change.
  auto changed = bindings.update(ctx, "w1", {.BaseURL = "https://mine", .APIKey = "  ", .Status = "disabled"});
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->binding.ID, made->binding.ID);
  EXPECT_EQ(changed->binding.Provider, "openai");
  EXPECT_EQ(changed->binding.BaseURL, "https://mine");
  EXPECT_EQ(changed->binding.Status, "disabled");
  // The key is still there; the status alone takes readiness away.
  EXPECT_FALSE(changed->status.gatewayReady);
  // The clock moved 5 seconds between the changes: updated_at follows it to kNow + 5, while
  // created_at stays at kNow.
  EXPECT_EQ(changed->binding.UpdatedAt.unix(), kNow + 5);
  EXPECT_EQ(changed->binding.CreatedAt.unix(), kNow);
  // The column is the same text as before, so a blank key does not replace or clear it.
  EXPECT_EQ(text("SELECT api_key FROM workspace_model_bindings"), stored);
  // Still one row after two changes: the second one saved over the first.
  EXPECT_EQ(store.count("SELECT COUNT(*) FROM workspace_model_bindings"), 1);
}

TEST_F(Bindings, AKeyThatCannotBeUnsealedCountsAsNoneAndIsNotLogged) {
  // Stores the key through the fixture's own service, sealed with the fixture's key.
  ASSERT_TRUE(bindings.update(ctx, "w1", {.APIKey = "sk-secret-9"}));
  // Another key file cannot open it.
  const auto otherSealer = std::make_shared<const platform::sealer::SecretSealer>(dir.path() / "other.key");
  // Shows that the second sealer works, so the failure below comes from the mismatch of keys.
  ASSERT_TRUE(otherSealer->seal("x"));
  // Shares the repository, runtime, clock and log with the fixture's service and differs only in
  // the sealer.
  const ModelBindingService other({.bindings = repos.modelBindings,
                                   .runtime = runtime,
                                   .sealer = otherSealer,
                                   .clock = clock,
                                   .logger = log.logger,
                                   .gatewayURL = "https://gateway.test"});
  // The read succeeds in both rounds. Without a server key the binding counts as having none; with
  // one, the server's provider steps in and the status is "managed" again.
  for (bool serverDefault : {false, true}) {
    SCOPED_TRACE(serverDefault);
    useServerProvider(serverDefault);
    auto shown = other.get(ctx, "w1", true);
    ASSERT_TRUE(shown) << shown.error().message();
    EXPECT_EQ(shown->hasAPIKey, serverDefault);
    EXPECT_EQ(shown->status.keyStatus, serverDefault ? "managed" : "missing");
  }
  const std::string logged = log.text();
  // The failure must leave a trace in the log, otherwise the absence checks below would prove
  // little.
  EXPECT_NE(logged.find("cannot be unsealed"), std::string::npos) << logged;
  EXPECT_EQ(logged.find("sk-secret-9"), std::string::npos);
  const std::string stored = text("SELECT api_key FROM workspace_model_bindings");
  // The sealed form must stay out of the log too; the first ten characters are skipped, so only
  // the remainder is searched for.
  EXPECT_EQ(logged.find(stored.substr(10)), std::string::npos);
}

TEST_F(Bindings, AVariableReferenceIsStoredAndUsedAsWrittenNeverResolved) {
  // Set for real, so resolving the reference would produce "server-only-value" and fail the
  // comparisons below.
  const orbilune::testing::ScopedEnv secret("ORBILUNE_TEST_SERVER_SECRET", "server-only-value");
  // Uses both ways of writing a reference, with braces in the URL and without in the key.
  auto made = bindings.update(ctx, "w1", {.BaseURL = "${ORBILUNE_TEST_SERVER_SECRET}",
                                          .APIKey = "$ORBILUNE_TEST_SERVER_SECRET"});
  ASSERT_TRUE(made);
  EXPECT_EQ(made->binding.BaseURL, "${ORBILUNE_TEST_SERVER_SECRET}");
  auto row = repos.modelBindings->GetByWorkspace(ctx, "w1");
  ASSERT_TRUE(row && *row);
  // Also checks the key after opening, the point where a provider would take it.
  EXPECT_EQ(bindings.bindingKey(**row), "$ORBILUNE_TEST_SERVER_SECRET");
  EXPECT_EQ((*row)->BaseURL, "${ORBILUNE_TEST_SERVER_SECRET}");
}

TEST(WorkspaceRuntime, TheSnapshotAndSandboxFollowTheLiveSettingsWhileTheBlocksStay) {
  // Each of the four blocks gets a value of its own here, to be matched against settings() at the
  // end.
  config::Config cfg = config::Default();
  cfg.official_auth.login_url = "https://login.test";
  cfg.model_router.default_text = "route-a";
  cfg.trend_data.max_limit = 7;
  cfg.downloads.cache_dir = "/cache";
  const auto first = orbilune::testing::ScriptedProvider::replying("1");
  const auto live =
      std::make_shared<llm::LiveSettings>(nullptr, llm::LiveSettings::Model{first, " m1 ", false}, "./ws");
  // live is shared and read again for each snapshot, while the settings are taken from cfg once.
  WorkspaceRuntime rt({.live = live, .settings = WorkspaceSettings::from(cfg)});
  // The provider is handed out even without a key; only hasDefaultProvider tells that it cannot
  // serve as the default.
  EXPECT_EQ(rt.snapshot().provider, first);
  EXPECT_EQ(rt.snapshot().defaultModel, "m1");
  EXPECT_FALSE(rt.snapshot().hasDefaultProvider);

  const auto second = orbilune::testing::ScriptedProvider::replying("2");
  // Changes all three parts at once, with a tab in the model name to show that trimming covers
  // more than spaces.
  live->setModel({second, "  m2\t", true});
  live->setSandboxDir("  /tmp/new sandbox  ");
  const ModelSnapshot s = rt.snapshot();
  EXPECT_EQ(s.provider, second);
  EXPECT_EQ(s.defaultModel, "m2");
  EXPECT_TRUE(s.hasDefaultProvider);
  // Unlike the model name, the directory is returned as written, outer spaces included.
  EXPECT_EQ(rt.SandboxDir(), "  /tmp/new sandbox  ");
  // Changes the model under the same provider, which must show up as well.
  live->setModel({second, "m3", true});
  EXPECT_EQ(rt.snapshot().defaultModel, "m3");
  EXPECT_EQ(rt.snapshot().provider, second);

  // Compared after the live changes above, which must not have touched these blocks.
  EXPECT_EQ(rt.settings().officialAuth, cfg.official_auth);
  EXPECT_EQ(rt.settings().modelRouter, cfg.model_router);
  EXPECT_EQ(rt.settings().trendData, cfg.trend_data);
  EXPECT_EQ(rt.settings().downloads, cfg.downloads);
}

TEST(WorkspaceRuntime, AReaderNeverSeesOneProviderWithAnothersModel) {
  // Two valid states: provider 0 with "m0" and no key, provider 1 with "m1" and a key. A mix of
  // the two would be a torn read.
  const std::shared_ptr<llm::LLMProvider> providers[] = {orbilune::testing::ScriptedProvider::replying("a"),
                                                         orbilune::testing::ScriptedProvider::replying("b")};
  const auto live =
      std::make_shared<llm::LiveSettings>(nullptr, llm::LiveSettings::Model{providers[0], "m0", false}, "");
  WorkspaceRuntime rt({.live = live});
  std::atomic<bool> done = false;
  std::atomic<int> mismatches = 0;
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      while (!done) {
        const ModelSnapshot s = rt.snapshot();
        // The model name says which state the snapshot claims to be, and the other two parts must
        // agree. "m1" with providers[0], for example, counts as a mismatch.
        const int i = s.defaultModel == "m1" ? 1 : 0;
        if (s.provider != providers[i] || s.hasDefaultProvider != (i == 1)) ++mismatches;
      }
    });
  }
  // Even n writes state 0 and odd n state 1, so each write changes all three parts. The starting
  // settings equal state 0, so readers that run before the first write see a valid state too.
  for (int n = 0; n < 20000; ++n) {
    const int i = n % 2;
    live->setModel({providers[i], "m" + std::to_string(i), i == 1});
  }
  // The readers loop until this is set, so it must come before the joins.
  done = true;
  for (auto& t : readers) t.join();
  // Read after the joins, when no reader can still add to it.
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace orbilune::service::workspace::model::testing
