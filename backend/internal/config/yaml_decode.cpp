/*
 * Fills a Config from YAML text. decodeYaml passes the text to ConfigDecoder, which has one decode
 * overload per configuration struct: each compares the keys of its mapping with known names and
 * decodes the value into the matching field, whose type selects the next overload. So llm, models,
 * a model name and max_tokens lead through the Config, LLMConfig, map and ModelConfig overloads in
 * turn. A new struct needs a type name, an overload and a branch in its parent.
 */
#include "internal/config/yaml_decode.h"

#include <map>
#include <string>
#include <vector>

#include "pkg/platform/yaml/decoder.h"

// These names stand for the types in error messages, in the style of "cannot unmarshal !!map into
// config.LogConfig", so changing one changes text that users see. They stay at global scope and
// ahead of the decoder, since a template specialisation has to be declared before the first use
// that would instantiate it.
ORBILUNE_YAML_TYPE_NAME(orbilune::llm::ModelConfig, "llm.ModelConfig")
ORBILUNE_YAML_TYPE_NAME(orbilune::llm::LLMConfig, "llm.LLMConfig")
ORBILUNE_YAML_TYPE_NAME(orbilune::config::Config, "config.Config")
ORBILUNE_YAML_TYPE_NAME(orbilune::config::ServerConfig, "config.ServerConfig")
ORBILUNE_YAML_TYPE_NAME(orbilune::config::DatabaseConfig, "config.DatabaseConfig")
ORBILUNE_YAML_TYPE_NAME(orbilune::config::LogConfig, "config.LogConfig")
ORBILUNE_YAML_TYPE_NAME(orbilune::config::TaskConfig, "config.TaskConfig")
ORBILUNE_YAML_TYPE_NAME(orbilune::config::MarketConfig, "config.MarketConfig")
ORBILUNE_YAML_TYPE_NAME(orbilune::config::SkillsConfig, "config.SkillsConfig")
ORBILUNE_YAML_TYPE_NAME(orbilune::config::SandboxConfig, "config.SandboxConfig")
ORBILUNE_YAML_TYPE_NAME(orbilune::config::OfficialAuthConfig, "config.OfficialAuthConfig")
ORBILUNE_YAML_TYPE_NAME(orbilune::config::ModelRouteConfig, "config.ModelRouteConfig")
ORBILUNE_YAML_TYPE_NAME(orbilune::config::ModelRouterConfig, "config.ModelRouterConfig")
ORBILUNE_YAML_TYPE_NAME(orbilune::config::TrendDataConfig, "config.TrendDataConfig")
ORBILUNE_YAML_TYPE_NAME(orbilune::config::DownloadSourceConfig, "config.DownloadSourceConfig")
ORBILUNE_YAML_TYPE_NAME(orbilune::config::DownloadsConfig, "config.DownloadsConfig")
ORBILUNE_YAML_TYPE_NAME(orbilune::config::ExternalAgentsConfig, "config.ExternalAgentsConfig")
template <>
struct orbilune::platform::yaml::YamlTypeName<std::map<std::string, orbilune::llm::ModelConfig>> {
  // Spelled out by hand because the comma inside the map type would be read as a separator between
  // macro arguments.
  static constexpr std::string_view value = "map[string]llm.ModelConfig";
};

namespace orbilune::config {

using platform::yaml::decodeYamlDocument;
using platform::yaml::YamlDecoder;
using platform::yaml::yamlTypeName;

namespace {

// Passes itself to its base as a template argument, so that code in the base can call the
// overloads here. The using line is needed because declaring any decode in this class hides the
// inherited ones, which the overloads below need for plain values. Member bodies see the whole
// class, so the order of the overloads does not matter.
class ConfigDecoder : public YamlDecoder<ConfigDecoder> {
 public:
  using YamlDecoder::decode;

  // Entries are added; each is decoded from zero, so one named like a
  // built-in replaces it whole. Null empties the map.
  void decode(const YAML::Node& n, std::map<std::string, llm::ModelConfig>& out) {
    using Map = std::map<std::string, llm::ModelConfig>;
    // Tested before IsMap, because a null node is not a map and would otherwise be reported as a
    // mismatch.
    if (n.IsNull()) return out.clear();
    // Leaves before anything is written, so a value of the wrong kind keeps the existing entries.
    if (!n.IsMap()) return mismatch(n, yamlTypeName<Map>());
    // Has to run ahead of the loop: the assignment at its end would let a later entry silently
    // overwrite an earlier one of the same name.
    rejectDuplicateKeys(n);
    for (auto it = n.begin(); it != n.end(); ++it) {
      std::string name;
      decode(it->first, name);
      // Declared inside the loop so that nothing carries over from the previous entry or from the
      // one being replaced. If the map holds "m" with max_tokens 100 and the file gives "m" only a
      // temperature, the new "m" does not keep the 100.
      llm::ModelConfig model;
      decode(it->second, model);
      // Names that the file leaves out are not touched: a map with a and b, given b and c, ends
      // with the old a, the new b and c.
      out[name] = model;
    }
  }

  // Does not reset out itself; the fresh value made by the map overload is what makes an entry
  // start from zero.
  void decode(const YAML::Node& n, llm::ModelConfig& out) {
    record<llm::ModelConfig>(n, [&](std::string_view k, const YAML::Node& v) {
      if (k == "temperature") decode(v, out.temperature);
      else if (k == "max_tokens") decode(v, out.max_tokens);
      else if (k == "enabled") decode(v, out.enabled);
    });
  }

  void decode(const YAML::Node& n, llm::LLMConfig& out) {
    // The callback gets one key and its value node. Keys are compared exactly, so "Provider" is
    // not "provider", and a key without a branch changes no field. The same pattern holds for the
    // structs below.
    record<llm::LLMConfig>(n, [&](std::string_view k, const YAML::Node& v) {
      if (k == "provider") decode(v, out.provider);
      else if (k == "api_key") decode(v, out.api_key);
      else if (k == "base_url") decode(v, out.base_url);
      else if (k == "default_model") decode(v, out.default_model);
      else if (k == "models") decode(v, out.models);
      else if (k == "quota_limit") decode(v, out.quota_limit);
      else if (k == "allowed_hosts") decode(v, out.allowed_hosts);
      else if (k == "binding_timeout_seconds") decode(v, out.binding_timeout_seconds);
      else if (k == "calls_per_account") decode(v, out.calls_per_account);
    });
  }

  void decode(const YAML::Node& n, ServerConfig& out) {
    // The lambda captures out by reference and writes straight into the caller's struct, so there
    // is no later step that copies the fields over.
    record<ServerConfig>(n, [&](std::string_view k, const YAML::Node& v) {
      if (k == "host") decode(v, out.host);
      else if (k == "port") decode(v, out.port);
      else if (k == "allowed_origins") decode(v, out.allowed_origins);
      else if (k == "max_upload_mb") decode(v, out.max_upload_mb);
    });
  }

  void decode(const YAML::Node& n, DatabaseConfig& out) {
    record<DatabaseConfig>(n, [&](std::string_view k, const YAML::Node& v) {
      if (k == "path") decode(v, out.path);
    });
  }

  void decode(const YAML::Node& n, LogConfig& out) {
    record<LogConfig>(n, [&](std::string_view k, const YAML::Node& v) {
      if (k == "level") decode(v, out.level);
      else if (k == "format") decode(v, out.format);
    });
  }

  void decode(const YAML::Node& n, TaskConfig& out) {
    // Stores the numbers as decoded. No range is checked here, so a limit on timeouts or retries
    // has to be enforced by whoever uses them.
    record<TaskConfig>(n, [&](std::string_view k, const YAML::Node& v) {
      if (k == "timeout_seconds") decode(v, out.timeout_seconds);
      else if (k == "max_retries") decode(v, out.max_retries);
    });
  }

  void decode(const YAML::Node& n, MarketConfig& out) {
    record<MarketConfig>(n, [&](std::string_view k, const YAML::Node& v) {
      if (k == "clawhub_url") decode(v, out.clawhub_url);
    });
  }

  void decode(const YAML::Node& n, SkillsConfig& out) {
    record<SkillsConfig>(n, [&](std::string_view k, const YAML::Node& v) {
      if (k == "directory") decode(v, out.directory);
      else if (k == "auto_load") decode(v, out.auto_load);
    });
  }

  void decode(const YAML::Node& n, SandboxConfig& out) {
    record<SandboxConfig>(n, [&](std::string_view k, const YAML::Node& v) {
      if (k == "workspace_dir") decode(v, out.workspace_dir);
    });
  }

  void decode(const YAML::Node& n, OfficialAuthConfig& out) {
    // The api_key here is separate from the one in LLMConfig: key names only need to be unique
    // within one struct, since each overload sees only its own mapping.
    record<OfficialAuthConfig>(n, [&](std::string_view k, const YAML::Node& v) {
      if (k == "enabled") decode(v, out.enabled);
      else if (k == "login_url") decode(v, out.login_url);
      else if (k == "register_url") decode(v, out.register_url);
      else if (k == "verify_url") decode(v, out.verify_url);
      else if (k == "api_key_url") decode(v, out.api_key_url);
      else if (k == "product_code") decode(v, out.product_code);
      else if (k == "api_key") decode(v, out.api_key);
    });
  }

  // Handles a single route. The id is an ordinary field here, whereas a ModelConfig gets its name
  // from the map key and has no branch for one.
  void decode(const YAML::Node& n, ModelRouteConfig& out) {
    record<ModelRouteConfig>(n, [&](std::string_view k, const YAML::Node& v) {
      if (k == "id") decode(v, out.id);
      else if (k == "provider") decode(v, out.provider);
      else if (k == "model") decode(v, out.model);
      else if (k == "capabilities") decode(v, out.capabilities);
      else if (k == "priority") decode(v, out.priority);
      else if (k == "cost_tier") decode(v, out.cost_tier);
      else if (k == "status") decode(v, out.status);
    });
  }

  void decode(const YAML::Node& n, ModelRouterConfig& out) {
    // Though it shares the key name, models here is a different field from the one in LLMConfig,
    // and its own type decides how it is decoded.
    record<ModelRouterConfig>(n, [&](std::string_view k, const YAML::Node& v) {
      if (k == "enabled") decode(v, out.enabled);
      else if (k == "default_text") decode(v, out.default_text);
      else if (k == "default_image") decode(v, out.default_image);
      else if (k == "default_video") decode(v, out.default_video);
      else if (k == "models") decode(v, out.models);
    });
  }

  void decode(const YAML::Node& n, TrendDataConfig& out) {
    record<TrendDataConfig>(n, [&](std::string_view k, const YAML::Node& v) {
      if (k == "enabled") decode(v, out.enabled);
      else if (k == "provider") decode(v, out.provider);
      else if (k == "source_label") decode(v, out.source_label);
      else if (k == "base_url") decode(v, out.base_url);
      else if (k == "hot_endpoint") decode(v, out.hot_endpoint);
      else if (k == "api_key") decode(v, out.api_key);
      else if (k == "default_platforms") decode(v, out.default_platforms);
      else if (k == "timeout_seconds") decode(v, out.timeout_seconds);
      else if (k == "cache_ttl_seconds") decode(v, out.cache_ttl_seconds);
      else if (k == "max_limit") decode(v, out.max_limit);
    });
  }

  void decode(const YAML::Node& n, DownloadSourceConfig& out) {
    // Here enabled and priority belong to one source; the settings that cover downloads as a whole
    // are read by the next overload.
    record<DownloadSourceConfig>(n, [&](std::string_view k, const YAML::Node& v) {
      if (k == "id") decode(v, out.id);
      else if (k == "name") decode(v, out.name);
      else if (k == "type") decode(v, out.type);
      else if (k == "base_url") decode(v, out.base_url);
      else if (k == "manifest_url") decode(v, out.manifest_url);
      else if (k == "auth_mode") decode(v, out.auth_mode);
      else if (k == "priority") decode(v, out.priority);
      else if (k == "enabled") decode(v, out.enabled);
      else if (k == "notes") decode(v, out.notes);
    });
  }

  void decode(const YAML::Node& n, DownloadsConfig& out) {
    // The value of preferred is not compared with the ids under sources, so a name that matches
    // none of them passes this step.
    record<DownloadsConfig>(n, [&](std::string_view k, const YAML::Node& v) {
      if (k == "preferred") decode(v, out.preferred);
      else if (k == "verify_sha256") decode(v, out.verify_sha256);
      else if (k == "allow_oss") decode(v, out.allow_oss);
      else if (k == "cache_dir") decode(v, out.cache_dir);
      else if (k == "sources") decode(v, out.sources);
      else if (k == "blocked_domains") decode(v, out.blocked_domains);
    });
  }

  void decode(const YAML::Node& n, ExternalAgentsConfig& out) {
    record<ExternalAgentsConfig>(n, [&](std::string_view k, const YAML::Node& v) {
      if (k == "allowed_hosts") decode(v, out.allowed_hosts);
      else if (k == "token") decode(v, out.token);
    });
  }

  // The root of the recursion, where each top-level key hands its node to the overload for that
  // section. The keys are distinct, so the order of the branches has no effect on the result.
  void decode(const YAML::Node& n, Config& out) {
    record<Config>(n, [&](std::string_view k, const YAML::Node& v) {
      if (k == "server") decode(v, out.server);
      else if (k == "database") decode(v, out.database);
      else if (k == "log") decode(v, out.log);
      else if (k == "task") decode(v, out.task);
      else if (k == "llm") decode(v, out.llm);
      else if (k == "market") decode(v, out.market);
      else if (k == "skills") decode(v, out.skills);
      else if (k == "sandbox") decode(v, out.sandbox);
      else if (k == "official_auth") decode(v, out.official_auth);
      else if (k == "model_router") decode(v, out.model_router);
      else if (k == "trend_data") decode(v, out.trend_data);
      else if (k == "downloads") decode(v, out.downloads);
      else if (k == "external_agents") decode(v, out.external_agents);
    });
  }
};

}  // namespace

// The one entry point, as ConfigDecoder is local to this file. cfg is filled in place, so model
// entries that should survive as built-ins must be in it before the call.
platform::Result<void> decodeYaml(std::string_view text, Config& cfg) {
  return decodeYamlDocument<ConfigDecoder>(text, cfg);
}

}  // namespace orbilune::config
