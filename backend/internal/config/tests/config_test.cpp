/*
 * Checks the built-in defaults, the loading of a YAML file over them, the decoder's error texts
 * and the handling of a sealed API key. The fixtures build on ConfigFile, which gives each test
 * its own directory and a write helper. The two parameterized suites run tables of cases:
 * LoadOverDefaults states the expected result as a change to Default(), and LoadErrors gives the
 * full message. A new decoding rule therefore usually needs just one more table row.
 */
#include "internal/config/config.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "pkg/platform/sealer/secret_sealer.h"
#include "tests/harness/scoped_env.h"

namespace orbilune::config {
namespace {

namespace fs = std::filesystem;

using orbilune::testing::ScopedEnv;

class ConfigFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "config-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so it needs the string's own writable buffer, and tmpl
    // holds the real directory name only after this call.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path write(const std::string& text) {
    const auto path = dir_ / "config.yaml";
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the path is returned. Binary mode keeps the bytes exactly as the case gives them.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  fs::path dir_;
};

// Names the differing block, since gtest can only dump a Config's bytes.
void expectSameBlocks(const Config& got, const Config& want) {
  // The operator== results are tested through EXPECT_TRUE with a label, so a failure names the
  // block. EXPECT_ keeps going, which shows each block that differs in one run.
  EXPECT_TRUE(got.server == want.server) << "server";
  EXPECT_TRUE(got.database == want.database) << "database";
  EXPECT_TRUE(got.log == want.log) << "log";
  EXPECT_TRUE(got.task == want.task) << "task";
  EXPECT_TRUE(got.llm == want.llm) << "llm";
  EXPECT_TRUE(got.market == want.market) << "market";
  EXPECT_TRUE(got.skills == want.skills) << "skills";
  EXPECT_TRUE(got.sandbox == want.sandbox) << "sandbox";
  EXPECT_TRUE(got.official_auth == want.official_auth) << "official_auth";
  EXPECT_TRUE(got.model_router == want.model_router) << "model_router";
  EXPECT_TRUE(got.trend_data == want.trend_data) << "trend_data";
  EXPECT_TRUE(got.downloads == want.downloads) << "downloads";
  EXPECT_TRUE(got.external_agents == want.external_agents) << "external_agents";
  // Compares the whole objects as a final check, catching a difference the block list above does
  // not cover, such as in a block added later.
  EXPECT_TRUE(got == want);
}

// Pins literal values on purpose: the other tests compare against Default() itself and would not
// notice if a default changed.
TEST(DefaultConfig, HoldsTheBuiltInValues) {
  const Config c = Default();
  EXPECT_EQ(c.server.host, "127.0.0.1");
  EXPECT_EQ(c.server.port, 8080);
  EXPECT_EQ(c.server.max_upload_mb, 64);
  EXPECT_EQ(c.llm.provider, "openai");
  // ASSERT stops the test here, because at() below would throw if the entry were missing. The size
  // check on the sources guards the indexing in the same way.
  ASSERT_EQ(c.llm.models.size(), 1u);
  EXPECT_EQ(c.llm.models.at("default"), (llm::ModelConfig{0.7, 2048, true}));
  EXPECT_EQ(c.llm.binding_timeout_seconds, 180);
  EXPECT_EQ(c.llm.calls_per_account, 8);
  EXPECT_EQ(c.trend_data.default_platforms,
            (std::vector<std::string>{"douyin", "kuaishou", "xiaohongshu"}));
  EXPECT_EQ(c.downloads.blocked_domains, (std::vector<std::string>{"aliyuncs.com", "oss.aliyuncs.com"}));

  ASSERT_EQ(c.downloads.sources.size(), 4u);
  const auto& official = c.downloads.sources[0];
  EXPECT_EQ(official.id, "official-download-gateway");
  EXPECT_EQ(official.base_url, "https://download.orbilune.com/orbilune");
  EXPECT_EQ(official.manifest_url, "https://download.orbilune.com/orbilune/dependencies/latest.json");
  EXPECT_TRUE(official.enabled);
  EXPECT_EQ(c.downloads.sources[1].manifest_url,
            "https://github.com/your-org/orbilune-dependencies/releases/latest/download/dependencies.json");
  EXPECT_EQ(c.downloads.sources[2].id, "netdisk-mirror");
  EXPECT_EQ(c.downloads.sources[2].base_url, "");
  EXPECT_EQ(c.downloads.sources[3].id, "customer-intranet");
  EXPECT_EQ(c.downloads.sources[3].priority, 40);
}

TEST_F(ConfigFile, MissingFile_GivesDefault) {
  auto c = Load(dir_ / "config.yaml");
  // The message is streamed only when the assertion fails, so error() is not called on a
  // successful result.
  ASSERT_TRUE(c) << c.error().message();
  expectSameBlocks(*c, Default());
}

// Opening a directory fails for a reason other than absence, so Load must return the error and not
// fall back to the defaults.
TEST_F(ConfigFile, UnreadableFile_IsAnError) {
  auto c = Load(dir_);  // a directory
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().message(), "read " + dir_.string() + ": is a directory");
}

// Blank covers Unicode spaces as well as ASCII ones, but not the zero-width space or an overlong
// byte pair, which count as text. A value that is not blank is kept with its surrounding spaces,
// as " github " shows.
TEST(DownloadDefaults, ABlankChoiceMeansTheDefault) {
  const struct {
    const char* name;
    std::string value;
    bool blank;
  } cases[] = {
      {"empty", "", true},
      {"ascii blanks", " \t\n", true},
      {"em and ideographic space", "\u2003\u3000", true},
      {"zero-width space is text", "\u200b", false},
      {"overlong encoded space is text", "\xc0\xa0", false},
      {"word", " github ", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Config cfg = Default();
    // Both settings get the same value because they share the blank rule and differ only in the
    // default they fall back to.
    cfg.downloads.preferred = c.value;
    cfg.downloads.cache_dir = c.value;
    applyDownloadDefaults(cfg);
    EXPECT_EQ(cfg.downloads.preferred, c.blank ? "auto" : c.value);
    EXPECT_EQ(cfg.downloads.cache_dir, c.blank ? "./downloads" : c.value);
  }
}

// One row of the table: the YAML to load and the edit that turns Default() into the expected
// Config. Stating only the difference also checks that nothing else changed.
struct LoadCase {
  const char* name;
  std::string yaml;
  std::function<void(Config&)> expect;  // applied to Default()
};
// gtest finds this overload through the type's namespace and prints the case name; without it, a
// failure would show the struct's raw bytes.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class LoadOverDefaults : public ConfigFile, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadOverDefaults, DecodesOverDefaultsThenFixesUp) {
  auto got = Load(write(GetParam().yaml));
  ASSERT_TRUE(got) << got.error().message();
  Config want = Default();
  // noChange is an empty std::function, and calling one throws, so it must be tested first. An
  // empty one means that the result has to equal Default().
  if (GetParam().expect) GetParam().expect(want);
  expectSameBlocks(*got, want);
}

const auto noChange = std::function<void(Config&)>();

// The table covers repair of unusable values, lists that replace their defaults, models that merge
// by name, and the accepted spellings of scalars. The last argument turns each case name into the
// test name, so names must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadOverDefaults,
    ::testing::Values(
        LoadCase{"EmptyFile", "", noChange},
        LoadCase{"CommentOnly", "# nothing here\n", noChange},
        LoadCase{"UploadLimitZero", "server:\n  max_upload_mb: 0\n", noChange},
        LoadCase{"UploadLimitNegative", "server:\n  max_upload_mb: -3\n", noChange},
        LoadCase{"TrendFixUps",
                 "trend_data:\n  default_platforms: []\n  timeout_seconds: 0\n"
                 "  cache_ttl_seconds: -5\n  max_limit: -1\n",
                 noChange},
        LoadCase{"PreferredBlank", "downloads:\n  preferred: \"  \"\n  cache_dir: \"\"\n", noChange},
        LoadCase{"PreferredFullWidthBlank", "downloads:\n  preferred: \"\u3000\"\n", noChange},
        LoadCase{"PreferredKeptUntrimmed", "downloads:\n  preferred: \" github \"\n",
                 [](Config& c) { c.downloads.preferred = " github "; }},
        LoadCase{"SourcesEmpty", "downloads:\n  sources: []\n", noChange},
        LoadCase{"SourcesNull", "downloads:\n  sources:\n", noChange},
        LoadCase{"AllowOssKeepsDefaultDomainsWhenKeyAbsent", "downloads:\n  allow_oss: true\n",
                 [](Config& c) { c.downloads.allow_oss = true; }},
        LoadCase{"AllowOssWithEmptyDomains", "downloads:\n  allow_oss: true\n  blocked_domains: []\n",
                 [](Config& c) {
                   c.downloads.allow_oss = true;
                   // With allow_oss on, an emptied domain list is accepted as it stands. The next
                   // case has allow_oss off, and there the same empty list is filled with the
                   // defaults again.
                   c.downloads.blocked_domains.clear();
                 }},
        LoadCase{"NoOssWithEmptyDomains", "downloads:\n  allow_oss: false\n  blocked_domains: []\n",
                 noChange},
        LoadCase{"ListReplacesDefaults",
                 "downloads:\n  sources:\n    - id: mine\n      priority: 5\n"
                 "  blocked_domains: [example.net]\n",
                 [](Config& c) {
                   // A list in the file replaces the default one and is not appended to it: the
                   // four built-in sources give way to this single entry, whose unset fields keep
                   // the struct's own defaults.
                   c.downloads.sources = {{.id = "mine", .priority = 5}};
                   c.downloads.blocked_domains = {"example.net"};
                 }},
        LoadCase{"ModelsAreAddedToTheBuiltIn",
                 "llm:\n  models:\n    fast: {temperature: 0.2, max_tokens: 512, enabled: true}\n",
                 [](Config& c) { c.llm.models["fast"] = {0.2, 512, true}; }},
        LoadCase{"ModelNamedDefaultReplacesItWhole", "llm:\n  models: {default: {temperature: 0.5}}\n",
                 [](Config& c) { c.llm.models["default"] = {0.5, 0, false}; }},
        LoadCase{"EnvironmentNamesStayLiteral", "llm:\n  api_key: $X\n  base_url: \"${BASE}\"\n",
                 [](Config& c) {
                   // Load must not expand "$X" or "${BASE}"; they stay as text in the Config.
                   c.llm.api_key = "$X";
                   c.llm.base_url = "${BASE}";
                 }},
        LoadCase{"UnknownKeysIgnored",
                 "colour: red\nserver:\n  port: 9090\n  flavour: [a, b]\nllm:\n  models:\n"
                 "    m: {enabled: true, extra: 1}\n",
                 [](Config& c) {
                   // Unknown keys are skipped at the top level, inside a block and inside a model
                   // entry, while the known keys beside them still take effect.
                   c.server.port = 9090;
                   c.llm.models["m"] = {0, 0, true};
                 }},
        LoadCase{"ModelCallBoundsBelowOneTakeTheDefaults",
                 "llm:\n  binding_timeout_seconds: 0\n  calls_per_account: -2\n", noChange},
        LoadCase{"NullScalarKeepsDefault", "server:\n  port: ~\n  host:\nlog:\n", noChange},
        LoadCase{"ScalarForms",
                 "server:\n  port: 0x1F91\ntask:\n  max_retries: +5\n  timeout_seconds: 0o17\n"
                 "llm:\n  quota_limit: -9223372036854775808\n  models:\n    a: {temperature: 1, enabled: yes}\n"
                 "    b: {temperature: .5e1, max_tokens: 7}\n"
                 "skills:\n  auto_load: off\n",
                 [](Config& c) {
                   // Hexadecimal 0x1F91 is 8081.
                   c.server.port = 8081;
                   c.task.max_retries = 5;
                   // Octal 0o17 is 15.
                   c.task.timeout_seconds = 15;
                   // The smallest 64-bit value has to parse without overflowing, so the sign must
                   // be handled together with the digits.
                   c.llm.quota_limit = INT64_MIN;
                   // The integer 1 is accepted for a floating-point field, and yes counts as true.
                   c.llm.models["a"] = {1.0, 0, true};
                   // .5e1 is 0.5 times 10, which is 5.0.
                   c.llm.models["b"] = {5.0, 7, false};
                   c.skills.auto_load = false;
                 }},
        LoadCase{"EveryKey",
                 R"(server:
  host: 0.0.0.0
  port: 9000
  allowed_origins: [http://a.test]
  max_upload_mb: 8
database: {path: /data/o.db}
log: {level: debug, format: text}
task: {timeout_seconds: 60, max_retries: 1}
llm:
  provider: claude
  api_key: k
  base_url: http://b.test
  default_model: m1
  quota_limit: 7
  allowed_hosts: [127.0.0.1, "ollama.lan:11434"]
  binding_timeout_seconds: 30
  calls_per_account: 3
market: {clawhub_url: http://c.test}
skills: {directory: sk, auto_load: false}
sandbox: {workspace_dir: /ws}
official_auth:
  enabled: true
  login_url: l
  register_url: r
  verify_url: v
  api_key_url: u
  product_code: p
  api_key: ak
model_router:
  enabled: true
  default_text: t
  default_image: i
  default_video: v
  models:
    - {id: r1, provider: p1, model: m1, capabilities: [text], priority: 2, cost_tier: low, status: up}
trend_data:
  enabled: true
  provider: tp
  source_label: sl
  base_url: http://t.test
  hot_endpoint: /hot
  api_key: tk
  default_platforms: [douyin]
  timeout_seconds: 5
  cache_ttl_seconds: 6
  max_limit: 7
downloads:
  preferred: official
  verify_sha256: false
  allow_oss: true
  cache_dir: /dl
  sources:
    - {id: s, name: n, type: t, base_url: b, manifest_url: m, auth_mode: a, priority: 1, enabled: true, notes: x}
  blocked_domains: [b.test]
external_agents:
  allowed_hosts: [agents.lan, 10.0.0.5]
  token: at
)",
                 [](Config& c) {
                   // The blocks are filled by position, so the order here has to follow the
                   // struct's fields. The YAML sets values that differ from the defaults wherever
                   // that matters for spotting a key that was not read; a field added to a block
                   // should be added to both.
                   c.server = {"0.0.0.0", 9000, {"http://a.test"}, 8};
                   c.database = {"/data/o.db"};
                   c.log = {"debug", "text"};
                   c.task = {60, 1};
                   c.llm.provider = "claude";
                   c.llm.api_key = "k";
                   c.llm.base_url = "http://b.test";
                   c.llm.default_model = "m1";
                   c.llm.quota_limit = 7;
                   c.llm.allowed_hosts = {"127.0.0.1", "ollama.lan:11434"};
                   c.llm.binding_timeout_seconds = 30;
                   c.llm.calls_per_account = 3;
                   c.market = {"http://c.test"};
                   c.skills = {"sk", false};
                   c.sandbox = {"/ws"};
                   c.official_auth = {true, "l", "r", "v", "u", "p", "ak"};
                   c.model_router = {true, "t", "i", "v", {{"r1", "p1", "m1", {"text"}, 2, "low", "up"}}};
                   c.trend_data = {true, "tp", "sl", "http://t.test", "/hot", "tk", {"douyin"}, 5, 6, 7};
                   c.downloads = {"official", false, true, "/dl", {{"s", "n", "t", "b", "m", "a", 1, true, "x"}},
                                  {"b.test"}};
                   c.external_agents = {{"agents.lan", "10.0.0.5"}, "at"};
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// One row of the error table, holding the complete expected message with its line numbers, since
// that is the text a user sees for a bad file.
struct BadCase {
  const char* name;
  std::string yaml;
  std::string error;
};
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class LoadErrors : public ConfigFile, public ::testing::WithParamInterface<BadCase> {};

// Load must pass the decoder's message through unchanged, without a prefix or a path.
TEST_P(LoadErrors, ReturnsTheDecoderText) {
  auto got = Load(write(GetParam().yaml));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), GetParam().error);
}

// Mismatches are collected, so one message can list several lines, as EveryMismatchListed shows.
// Malformed YAML stops at the first error and has no "unmarshal errors" heading. Quoting matters
// as well: "8080" in quotes is a string and is refused for a number.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadErrors,
    ::testing::Values(
        BadCase{"PortNotANumber", "server:\n  port: abc\n",
                "yaml: unmarshal errors:\n  line 2: cannot unmarshal !!str `abc` into int"},
        BadCase{"QuotedNumberIsText", "server:\n  port: \"8080\"\n",
                "yaml: unmarshal errors:\n  line 2: cannot unmarshal !!str `8080` into int"},
        BadCase{"LongValueShortened", "server:\n  port: abcdefghijkl\n",
                "yaml: unmarshal errors:\n  line 2: cannot unmarshal !!str `abcdefg...` into int"},
        BadCase{"EveryMismatchListed", "server:\n  port: 1.5\nskills:\n  auto_load: maybe\n",
                "yaml: unmarshal errors:\n  line 2: cannot unmarshal !!float `1.5` into int\n"
                "  line 4: cannot unmarshal !!str `maybe` into bool"},
        BadCase{"BlockNotAMapping", "server: [1]\n",
                "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!seq into config.ServerConfig"},
        BadCase{"ListNotASequence", "downloads:\n  blocked_domains: a.test\n",
                "yaml: unmarshal errors:\n  line 2: cannot unmarshal !!str `a.test` into []string"},
        BadCase{"DocumentNotAMapping", "hello\n",
                "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!str `hello` into config.Config"},
        BadCase{"RepeatedKey", "server:\n  port: 1\n  port: 2\n",
                "yaml: unmarshal errors:\n  line 3: mapping key \"port\" already defined at line 2"},
        BadCase{"RepeatedModel", "llm:\n  models:\n    fast: {}\n    fast: {}\n",
                "yaml: unmarshal errors:\n  line 4: mapping key \"fast\" already defined at line 3"},
        BadCase{"MalformedYaml", "server: [1\nlog: x\n", "yaml: line 2: end of sequence flow not found"}),
    [](const auto& info) { return std::string(info.param.name); });

class SealedApiKey : public ConfigFile {
 protected:
  // A function that returns a value cannot use ASSERT_TRUE, so a failed seal is recorded with
  // EXPECT_TRUE and an empty string is returned.
  std::string sealedWith(const platform::sealer::SecretSealer& sealer, const std::string& plain) {
    auto s = sealer.seal(plain);
    EXPECT_TRUE(s) << s.error().message();
    return s.value_or("");
  }
};

TEST_F(SealedApiKey, LoadsAsThePlainKey) {
  const platform::sealer::SecretSealer sealer(dir_ / "seal.key");
  const auto path = write("llm:\n  api_key: " + sealedWith(sealer, "sk-live-42") + "\n");
  // The same sealer seals and unseals, so the plain text has to come back exactly and no error may
  // be recorded.
  auto c = Load(path, &sealer);
  ASSERT_TRUE(c) << c.error().message();
  EXPECT_EQ(c->llm.api_key, "sk-live-42");
  EXPECT_FALSE(c->api_key_unseal_error);
}

TEST_F(SealedApiKey, ThatWillNotUnseal_IsEmptiedAndReported) {
  const platform::sealer::SecretSealer sealer(dir_ / "seal.key");
  const std::string sealed = sealedWith(sealer, "sk-live-42");
  // The port is set as well, to show further down that the rest of the file still loads when the
  // key cannot be opened.
  const auto path = write("server:\n  port: 9001\nllm:\n  api_key: " + sealed + "\n");

  const platform::sealer::SecretSealer otherKey(dir_ / "other.key");
  // Sealing something first makes the second key exist, so the failure tested is that of a wrong
  // key and not of an absent one.
  ASSERT_TRUE(otherKey.seal("make the other key exist"));
  // nullptr: the default sealer, pointed at an empty config home.
  const ScopedEnv home("XDG_CONFIG_HOME", (dir_ / "home").string());
  // The cast gives both list elements the same pointer type, which the braced list needs for its
  // type to be deduced.
  for (const auto* wrong : {&otherKey, static_cast<const platform::sealer::SecretSealer*>(nullptr)}) {
    auto c = Load(path, wrong);
    // A key that will not open must not fail the load; the Config comes back with an empty key and
    // the reason beside it.
    ASSERT_TRUE(c) << c.error().message();
    EXPECT_EQ(c->llm.api_key, "");
    EXPECT_EQ(c->server.port, 9001);
    ASSERT_TRUE(c->api_key_unseal_error);
    // The message must not repeat the sealed value. The search leaves out its first ten characters
    // and looks for the remainder.
    EXPECT_EQ(c->api_key_unseal_error->message().find(sealed.substr(10)), std::string::npos);
  }
  // A failed unseal with the default sealer must leave nothing behind, so the config home it was
  // pointed at must still not exist.
  EXPECT_FALSE(fs::exists(dir_ / "home"));
}

}  // namespace
}  // namespace orbilune::config
