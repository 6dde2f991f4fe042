/*
 * Builds the Config from built-in defaults overlaid with the YAML file. Load decodes over
 * Default(), so absent keys keep their default, then fixUp replaces unusable values and
 * unsealApiKey opens the stored key. A read or decode error fails the load, but an unseal error is
 * only recorded in the Config.
 */
#include "internal/config/config.h"

#include <optional>
#include <string>

#include "internal/config/file_text.h"
#include "internal/config/yaml_decode.h"
#include "pkg/platform/sealer/secret_sealer.h"

namespace orbilune::config {
namespace {

void fixUp(Config& cfg) {
  // Runs after decoding because a file can set what the defaults had right: max_upload_mb of 0 or
  // -3 becomes 64 again.
  if (cfg.server.max_upload_mb <= 0) cfg.server.max_upload_mb = 64;
  if (cfg.llm.binding_timeout_seconds <= 0) cfg.llm.binding_timeout_seconds = llm::LLMConfig{}.binding_timeout_seconds;
  if (cfg.llm.calls_per_account <= 0) cfg.llm.calls_per_account = llm::LLMConfig{}.calls_per_account;
  auto& t = cfg.trend_data;
  if (t.default_platforms.empty()) t.default_platforms = Default().trend_data.default_platforms;
  if (t.timeout_seconds <= 0) t.timeout_seconds = 20;
  if (t.cache_ttl_seconds <= 0) t.cache_ttl_seconds = 300;
  if (t.max_limit <= 0) t.max_limit = 50;
  applyDownloadDefaults(cfg);
}

// A sealed key becomes the plain key; one that will not unseal becomes
// empty, so start-up treats it as missing, and the failure is kept.
void unsealApiKey(Config& cfg, const platform::sealer::SecretSealer* sealer) {
  auto& key = cfg.llm.api_key;
  if (!platform::sealer::SecretSealer::isSealed(key)) return;
  std::optional<platform::sealer::SecretSealer> own;
  // The default sealer is built only for a sealed key with no sealer given; own is declared
  // outside the branch so that it outlives the unseal call.
  if (!sealer) sealer = &own.emplace();
  auto plain = sealer->unseal(key);
  if (plain) {
    key = std::move(*plain);
    return;
  }
  key.clear();
  cfg.api_key_unseal_error =
      platform::Error("llm.api_key: " + plain.error().message(), plain.error());
}

}  // namespace

platform::Result<Config> Load(const std::filesystem::path& path,
                              const platform::sealer::SecretSealer* sealer) {
  auto text = readConfigFile(path);
  if (!text) return platform::fail(text.error());
  if (!*text) return Default();

  Config cfg = Default();
  if (auto decoded = decodeYaml(**text, cfg); !decoded) return platform::fail(decoded.error());
  fixUp(cfg);
  unsealApiKey(cfg, sealer);
  return cfg;
}

}  // namespace orbilune::config
