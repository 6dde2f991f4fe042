#include "internal/config/config.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "internal/config/yaml_decode.h"
#include "pkg/platform/sealer/secret_sealer.h"

namespace orbilune::config {
namespace {

std::string errnoText(int err) {
  std::string text = std::generic_category().message(err);
  if (!text.empty()) text[0] = char(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

// The file's bytes, or nullopt when it does not exist.
platform::Result<std::optional<std::string>> readFile(const std::filesystem::path& path) {
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> f(std::fopen(path.c_str(), "rb"));
  if (!f) {
    if (errno == ENOENT) return std::nullopt;
    return platform::fail("open " + path.string() + ": " + errnoText(errno));
  }
  std::string data;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) data.append(buf, n);
  if (std::ferror(f.get())) return platform::fail("read " + path.string() + ": " + errnoText(errno));
  return data;
}

void fixUp(Config& cfg) {
  if (cfg.server.max_upload_mb <= 0) cfg.server.max_upload_mb = 64;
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
  auto text = readFile(path);
  if (!text) return platform::fail(text.error());
  if (!*text) return Default();

  Config cfg = Default();
  if (auto decoded = decodeYaml(**text, cfg); !decoded) return platform::fail(decoded.error());
  fixUp(cfg);
  unsealApiKey(cfg, sealer);
  return cfg;
}

}  // namespace orbilune::config
