#pragma once
// The server's settings, read once from config.yaml at start-up. Members are
// named as the YAML keys.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/llm/config_block.h"
#include "pkg/platform/error.h"

namespace orbilune::platform::sealer {
class SecretSealer;
}

namespace orbilune::config {

struct ServerConfig {
  std::string host;
  std::int64_t port = 0;
  std::vector<std::string> allowed_origins;
  std::int64_t max_upload_mb = 0;

  bool operator==(const ServerConfig&) const = default;
};

struct DatabaseConfig {
  std::string path;

  bool operator==(const DatabaseConfig&) const = default;
};

struct LogConfig {
  std::string level;
  std::string format;

  bool operator==(const LogConfig&) const = default;
};

struct TaskConfig {
  std::int64_t timeout_seconds = 0;
  std::int64_t max_retries = 0;

  bool operator==(const TaskConfig&) const = default;
};

struct MarketConfig {
  std::string clawhub_url;  // empty: the market client's own endpoint

  bool operator==(const MarketConfig&) const = default;
};

struct SkillsConfig {
  std::string directory;
  bool auto_load = false;

  bool operator==(const SkillsConfig&) const = default;
};

struct SandboxConfig {
  std::string workspace_dir;

  bool operator==(const SandboxConfig&) const = default;
};

struct OfficialAuthConfig {
  bool enabled = false;
  std::string login_url;
  std::string register_url;
  std::string verify_url;
  std::string api_key_url;
  std::string product_code;
  std::string api_key;

  bool operator==(const OfficialAuthConfig&) const = default;
};

struct ModelRouteConfig {
  std::string id;
  std::string provider;
  std::string model;
  std::vector<std::string> capabilities;
  std::int64_t priority = 0;
  std::string cost_tier;
  std::string status;

  bool operator==(const ModelRouteConfig&) const = default;
};

struct ModelRouterConfig {
  bool enabled = false;
  std::string default_text;
  std::string default_image;
  std::string default_video;
  std::vector<ModelRouteConfig> models;

  bool operator==(const ModelRouterConfig&) const = default;
};

struct TrendDataConfig {
  bool enabled = false;
  std::string provider;
  std::string source_label;
  std::string base_url;
  std::string hot_endpoint;
  std::string api_key;
  std::vector<std::string> default_platforms;
  std::int64_t timeout_seconds = 0;
  std::int64_t cache_ttl_seconds = 0;
  std::int64_t max_limit = 0;

  bool operator==(const TrendDataConfig&) const = default;
};

struct DownloadSourceConfig {
  std::string id;
  std::string name;
  std::string type;
  std::string base_url;
  std::string manifest_url;
  std::string auth_mode;
  std::int64_t priority = 0;
  bool enabled = false;
  std::string notes;

  bool operator==(const DownloadSourceConfig&) const = default;
};

struct DownloadsConfig {
  std::string preferred;
  bool verify_sha256 = false;
  bool allow_oss = false;
  std::string cache_dir;
  std::vector<DownloadSourceConfig> sources;
  std::vector<std::string> blocked_domains;

  bool operator==(const DownloadsConfig&) const = default;
};

// The agents that workspaces register run elsewhere; the operator names the
// hosts they may be on when those are not public (a host on the local network)
// and the one token every allowed agent is sent.
struct ExternalAgentsConfig {
  // Host names or address literals, matched without case, on any port or
  // on the one an entry names ("host:port"; isListedHost).
  // An agent on a listed host is called whatever its address, and is sent the
  // token; every other agent must be on a public address and gets none.
  std::vector<std::string> allowed_hosts;
  // Plain or sealed; ORBILUNE_EXTERNAL_AGENT_TOKEN wins over it. No built-in value.
  std::string token;

  bool operator==(const ExternalAgentsConfig&) const = default;
};

struct Config {
  ServerConfig server;
  DatabaseConfig database;
  LogConfig log;
  TaskConfig task;
  llm::LLMConfig llm;
  MarketConfig market;
  SkillsConfig skills;
  SandboxConfig sandbox;
  OfficialAuthConfig official_auth;
  ModelRouterConfig model_router;
  TrendDataConfig trend_data;
  DownloadsConfig downloads;
  ExternalAgentsConfig external_agents;

  // Set by Load when llm.api_key was sealed and could not be unsealed (the
  // key is then empty). Not a YAML key; the logger does not exist yet when
  // Load runs, so start-up reports it later.
  std::optional<platform::Error> api_key_unseal_error;

  // Compares the blocks only.
  bool operator==(const Config& other) const;
};

// Every built-in default, with lists and a model map of its own.
Config Default();

// The hosts of the maker's download gateway and of the public code host that
// the built-in download sources point at.
inline constexpr std::string_view kOfficialDownloadHost = "https://download.orbilune.com";
inline constexpr std::string_view kCodeHost = "https://github.com";

// The four built-in download sources: with Chinese names and notes where
// the configuration is filled in, English ones where the download-sources
// route answers for a configuration that holds none.
enum class SourceTexts { Chinese, English };
std::vector<DownloadSourceConfig> defaultDownloadSources(SourceTexts texts = SourceTexts::Chinese);

// The object-storage domains refused while allow_oss is off and the
// settings name none.
std::vector<std::string> defaultBlockedDomains();

// Fills blank or empty fields of the downloads block with their defaults.
void applyDownloadDefaults(Config& cfg);

// Reads path and decodes it over Default(); a missing file gives Default().
// A sealed llm.api_key is unsealed with sealer, or with a SecretSealer on
// the default key file when sealer is null. Never logs.
platform::Result<Config> Load(const std::filesystem::path& path,
                              const platform::sealer::SecretSealer* sealer = nullptr);

}  // namespace orbilune::config
