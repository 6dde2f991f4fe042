/*
 * Builds the configuration's built-in values and fills gaps in the downloads block. Default
 * assembles a whole Config, while applyDownloadDefaults repairs one that already exists; both take
 * their sources and blocked domains from the same two functions, so the two paths agree.
 */
#include "internal/config/config.h"

#include <string_view>
#include <tuple>

#include "pkg/platform/utf8.h"

namespace orbilune::config {
namespace {

std::vector<std::string> defaultPlatforms() { return {"douyin", "kuaishou", "xiaohongshu"}; }

}  // namespace

std::vector<std::string> defaultBlockedDomains() { return {"aliyuncs.com", "oss.aliyuncs.com"}; }

// A block added to Config must be added to both lists, or two configurations that differ only
// there compare equal. The unseal error is left out on purpose of the comparison.
bool Config::operator==(const Config& o) const {
  return std::tie(server, database, log, task, llm, market, skills, sandbox, official_auth,
                  model_router, trend_data, downloads, external_agents) ==
         std::tie(o.server, o.database, o.log, o.task, o.llm, o.market, o.skills, o.sandbox,
                  o.official_auth, o.model_router, o.trend_data, o.downloads, o.external_agents);
}

// The language changes only names and notes; ids, types, addresses and priorities are the same in
// both. Only the first source, priority 10, starts enabled. The last two have no built-in address,
// so their URLs stay empty.
std::vector<DownloadSourceConfig> defaultDownloadSources(SourceTexts texts) {
  const std::string official(kOfficialDownloadHost);
  const std::string code(kCodeHost);
  const bool zh = texts == SourceTexts::Chinese;
  return {
      {.id = "official-download-gateway",
       .name = zh ? "官网下载网关" : "Official download gateway",
       .type = "official_http",
       .base_url = official + "/orbilune",
       .manifest_url = official + "/orbilune/dependencies/latest.json",
       .auth_mode = "none_or_signed_url",
       .priority = 10,
       .enabled = true,
       .notes = zh ? "默认由官网网关分流到可用镜像，不把客户端绑死到某一家对象存储。"
                   : "Default official gateway that routes to available mirrors."},
      {.id = "github-releases",
       .name = "GitHub Releases",
       .type = "github_release",
       .base_url = code + "/your-org/orbilune-dependencies/releases",
       .manifest_url = code + "/your-org/orbilune-dependencies/releases/latest/download/dependencies.json",
       .auth_mode = "none_or_token",
       .priority = 20,
       .enabled = false,
       .notes = zh ? "适合开源依赖和小体积 adapter，不适合超大模型权重作为唯一源。"
                   : "Suitable for open-source dependencies and adapters."},
      {.id = "netdisk-mirror",
       .name = zh ? "网盘镜像" : "Netdisk mirror",
       .type = "netdisk",
       .auth_mode = "share_code_or_private_link",
       .priority = 30,
       .enabled = false,
       .notes = zh ? "适合大文件冷备和人工兜底，客户端应展示提取码和校验码。"
                   : "Suitable for large-file cold backup and manual fallback."},
      {.id = "customer-intranet",
       .name = zh ? "客户内网镜像" : "Customer intranet mirror",
       .type = "intranet_http",
       .auth_mode = "customer_network",
       .priority = 40,
       .enabled = false,
       .notes = zh ? "私有化部署推荐，客户把安装包、模型和工具镜像到内网。" : "Recommended for private deployments."},
  };
}

Config Default() {
  // Blocks not assigned below (market, official_auth, model_router, external_agents) keep their
  // member initialisers: switches off, texts and lists empty. The same holds for fields left out
  // of an initialiser, so trend_data starts disabled.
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

// Only blank texts and empty lists are filled. A switch that is false cannot be told from one
// never set, so verify_sha256 and allow_oss stay as they are. A second call changes nothing.
void applyDownloadDefaults(Config& cfg) {
  auto& d = cfg.downloads;
  // Trimming serves the test only: "  " is replaced, but a value with spaces around it is kept as
  // written.
  if (platform::trimSpace(d.preferred).empty()) d.preferred = "auto";
  if (platform::trimSpace(d.cache_dir).empty()) d.cache_dir = "./downloads";
  // With allow_oss on, an empty list stays empty; a list that names domains is kept either way.
  if (d.blocked_domains.empty() && !d.allow_oss) d.blocked_domains = defaultBlockedDomains();
  // An empty list therefore cannot mean "no sources"; to offer none, the entries have to be
  // present and disabled.
  if (d.sources.empty()) d.sources = defaultDownloadSources();
}

}  // namespace orbilune::config
