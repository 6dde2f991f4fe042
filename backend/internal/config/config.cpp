#include "internal/config/config.h"

#include <cstdint>
#include <string_view>
#include <tuple>

namespace orbilune::config {
namespace {

constexpr std::string_view kOfficialDownloadHost = "https://download.orbilune.com";
constexpr std::string_view kCodeHost = "https://github.com";

std::vector<std::string> defaultPlatforms() { return {"douyin", "kuaishou", "xiaohongshu"}; }
std::vector<std::string> defaultBlockedDomains() { return {"aliyuncs.com", "oss.aliyuncs.com"}; }

// Decodes one UTF-8 code point at s[i], advancing i; malformed bytes count
// as one non-space unit.
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  const int len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + len > s.size()) {
    ++i;
    return 0xFFFD;
  }
  char32_t cp = len == 1 ? b : b & (0x7F >> len);
  for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += len;
  return cp;
}

// Unicode white space, as a user may type a full-width blank.
bool isSpace(char32_t c) {
  switch (c) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

bool isBlank(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    if (!isSpace(nextCodePoint(s, i))) return false;
  }
  return true;
}

}  // namespace

bool Config::operator==(const Config& o) const {
  return std::tie(server, database, log, task, llm, market, skills, sandbox, official_auth,
                  model_router, trend_data, downloads) ==
         std::tie(o.server, o.database, o.log, o.task, o.llm, o.market, o.skills, o.sandbox,
                  o.official_auth, o.model_router, o.trend_data, o.downloads);
}

std::vector<DownloadSourceConfig> defaultDownloadSources() {
  const std::string official(kOfficialDownloadHost);
  const std::string code(kCodeHost);
  return {
      {.id = "official-download-gateway",
       .name = "官网下载网关",
       .type = "official_http",
       .base_url = official + "/orbilune",
       .manifest_url = official + "/orbilune/dependencies/latest.json",
       .auth_mode = "none_or_signed_url",
       .priority = 10,
       .enabled = true,
       .notes = "默认由官网网关分流到可用镜像，不把客户端绑死到某一家对象存储。"},
      {.id = "github-releases",
       .name = "GitHub Releases",
       .type = "github_release",
       .base_url = code + "/your-org/orbilune-dependencies/releases",
       .manifest_url = code + "/your-org/orbilune-dependencies/releases/latest/download/dependencies.json",
       .auth_mode = "none_or_token",
       .priority = 20,
       .enabled = false,
       .notes = "适合开源依赖和小体积 adapter，不适合超大模型权重作为唯一源。"},
      {.id = "netdisk-mirror",
       .name = "网盘镜像",
       .type = "netdisk",
       .auth_mode = "share_code_or_private_link",
       .priority = 30,
       .enabled = false,
       .notes = "适合大文件冷备和人工兜底，客户端应展示提取码和校验码。"},
      {.id = "customer-intranet",
       .name = "客户内网镜像",
       .type = "intranet_http",
       .auth_mode = "customer_network",
       .priority = 40,
       .enabled = false,
       .notes = "私有化部署推荐，客户把安装包、模型和工具镜像到内网。"},
  };
}

Config Default() {
  Config c;
  // Loopback only: the API has no authentication and the app connects locally.
  c.server = {.host = "127.0.0.1", .port = 8080, .allowed_origins = {}, .max_upload_mb = 64};
  c.database = {.path = "orbilune.db"};
  c.log = {.level = "info", .format = "json"};
  c.task = {.timeout_seconds = 300, .max_retries = 3};
  c.llm = {.provider = "openai",
           .models = {{"default", {.temperature = 0.7, .max_tokens = 2048, .enabled = true}}}};
  c.skills = {.directory = "skills", .auto_load = true};
  c.sandbox = {.workspace_dir = "./workspace"};
  c.trend_data = {.default_platforms = defaultPlatforms(),
                  .timeout_seconds = 20,
                  .cache_ttl_seconds = 300,
                  .max_limit = 50};
  c.downloads = {.preferred = "auto",
                 .verify_sha256 = true,
                 .allow_oss = false,
                 .cache_dir = "./downloads",
                 .sources = defaultDownloadSources(),
                 .blocked_domains = defaultBlockedDomains()};
  return c;
}

void applyDownloadDefaults(Config& cfg) {
  auto& d = cfg.downloads;
  if (isBlank(d.preferred)) d.preferred = "auto";
  if (isBlank(d.cache_dir)) d.cache_dir = "./downloads";
  if (d.blocked_domains.empty() && !d.allow_oss) d.blocked_domains = defaultBlockedDomains();
  if (d.sources.empty()) d.sources = defaultDownloadSources();
}

}  // namespace orbilune::config
