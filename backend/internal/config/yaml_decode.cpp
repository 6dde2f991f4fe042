#include "internal/config/yaml_decode.h"

#include <yaml-cpp/yaml.h>

#include <charconv>
#include <cstdint>
#include <limits>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace orbilune::config {
namespace {

// Type names as the decoder's errors spell them.
template <class T>
constexpr std::string_view kType = "?";
template <> constexpr std::string_view kType<std::string> = "string";
template <> constexpr std::string_view kType<std::int64_t> = "int";
template <> constexpr std::string_view kType<double> = "float64";
template <> constexpr std::string_view kType<bool> = "bool";
template <> constexpr std::string_view kType<std::vector<std::string>> = "[]string";
template <> constexpr std::string_view kType<std::map<std::string, llm::ModelConfig>> =
    "map[string]llm.ModelConfig";
template <> constexpr std::string_view kType<llm::ModelConfig> = "llm.ModelConfig";
template <> constexpr std::string_view kType<llm::LLMConfig> = "llm.LLMConfig";
template <> constexpr std::string_view kType<Config> = "config.Config";
template <> constexpr std::string_view kType<ServerConfig> = "config.ServerConfig";
template <> constexpr std::string_view kType<DatabaseConfig> = "config.DatabaseConfig";
template <> constexpr std::string_view kType<LogConfig> = "config.LogConfig";
template <> constexpr std::string_view kType<TaskConfig> = "config.TaskConfig";
template <> constexpr std::string_view kType<MarketConfig> = "config.MarketConfig";
template <> constexpr std::string_view kType<SkillsConfig> = "config.SkillsConfig";
template <> constexpr std::string_view kType<SandboxConfig> = "config.SandboxConfig";
template <> constexpr std::string_view kType<OfficialAuthConfig> = "config.OfficialAuthConfig";
template <> constexpr std::string_view kType<ModelRouteConfig> = "config.ModelRouteConfig";
template <> constexpr std::string_view kType<std::vector<ModelRouteConfig>> =
    "[]config.ModelRouteConfig";
template <> constexpr std::string_view kType<ModelRouterConfig> = "config.ModelRouterConfig";
template <> constexpr std::string_view kType<TrendDataConfig> = "config.TrendDataConfig";
template <> constexpr std::string_view kType<DownloadSourceConfig> = "config.DownloadSourceConfig";
template <> constexpr std::string_view kType<std::vector<DownloadSourceConfig>> =
    "[]config.DownloadSourceConfig";
template <> constexpr std::string_view kType<DownloadsConfig> = "config.DownloadsConfig";

bool isCoreBool(std::string_view s, bool& value) {
  value = s == "true" || s == "True" || s == "TRUE";
  return value || s == "false" || s == "False" || s == "FALSE";
}

// Older YAML's yes/no words, accepted only where a bool is wanted.
bool isWordBool(std::string_view s, bool& value) {
  for (std::string_view w : {"y", "Y", "yes", "Yes", "YES", "on", "On", "ON"}) {
    if (s == w) {
      value = true;
      return true;
    }
  }
  for (std::string_view w : {"n", "N", "no", "No", "NO", "off", "Off", "OFF"}) {
    if (s == w) {
      value = false;
      return true;
    }
  }
  return false;
}

bool parseInt(std::string_view s, std::int64_t& value) {
  bool negative = false;
  std::string_view digits = s;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  int base = 10;
  if (digits.size() > 1 && digits[0] == '0' && std::string_view("xXoO").find(digits[1]) != std::string_view::npos) {
    base = digits[1] == 'x' || digits[1] == 'X' ? 16 : 8;
    digits.remove_prefix(2);
  }
  if (digits.empty()) return false;
  // Parse the magnitude unsigned so INT64_MIN fits.
  std::uint64_t mag = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), mag, base);
  if (ec != std::errc() || end != digits.data() + digits.size()) return false;
  const auto limit = std::uint64_t(INT64_MAX) + (negative ? 1 : 0);
  if (mag > limit) return false;
  value = negative ? std::int64_t(0 - mag) : std::int64_t(mag);
  return true;
}

bool parseFloat(std::string_view s, double& value) {
  static const std::regex kFloat(R"(^[-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?$)");
  if (std::regex_match(s.begin(), s.end(), kFloat)) {
    if (s[0] == '+') s.remove_prefix(1);
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && end == s.data() + s.size();
  }
  std::string_view rest = s;
  const bool negative = rest.starts_with('-');
  if (negative || rest.starts_with('+')) rest.remove_prefix(1);
  if (rest == ".inf" || rest == ".Inf" || rest == ".INF") {
    value = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return true;
  }
  if (s == ".nan" || s == ".NaN" || s == ".NAN") {
    value = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  return false;
}

// The short tag of a node: explicit, or resolved from a plain scalar's text.
std::string shortTag(const YAML::Node& n) {
  const std::string& tag = n.Tag();
  constexpr std::string_view kStd = "tag:yaml.org,2002:";
  if (tag.starts_with(kStd)) return "!!" + tag.substr(kStd.size());
  if (n.IsNull()) return "!!null";
  if (n.IsSequence()) return tag == "?" ? "!!seq" : tag;
  if (n.IsMap()) return tag == "?" ? "!!map" : tag;
  if (tag == "!") return "!!str";
  if (tag != "?") return tag;
  const std::string& s = n.Scalar();
  bool b;
  std::int64_t i;
  double d;
  if (isCoreBool(s, b)) return "!!bool";
  if (parseInt(s, i)) return "!!int";
  if (parseFloat(s, d)) return "!!float";
  return "!!str";
}

class Decoder {
 public:
  std::vector<std::string> errors;

  // Records a type mismatch in the decoder's words; decoding goes on.
  void mismatch(const YAML::Node& n, std::string_view into) {
    const std::string tag = shortTag(n);
    std::string value;
    if (tag != "!!seq" && tag != "!!map") {
      const std::string& s = n.Scalar();
      value = s.size() > 10 ? " `" + s.substr(0, 7) + "...`" : " `" + s + "`";
    }
    errors.push_back("line " + std::to_string(n.Mark().line + 1) + ": cannot unmarshal " + tag +
                     value + " into " + std::string(into));
  }

  // A null value leaves scalars and records as they are.
  void decode(const YAML::Node& n, std::string& out) {
    if (n.IsNull()) return;
    if (!n.IsScalar()) return mismatch(n, kType<std::string>);
    out = n.Scalar();
  }

  void decode(const YAML::Node& n, std::int64_t& out) {
    if (n.IsNull()) return;
    const std::string tag = shortTag(n);
    std::int64_t v;
    if (tag != "!!int" || !parseInt(n.Scalar(), v)) return mismatch(n, kType<std::int64_t>);
    out = v;
  }

  void decode(const YAML::Node& n, double& out) {
    if (n.IsNull()) return;
    const std::string tag = shortTag(n);
    std::int64_t i;
    double d;
    if (tag == "!!int" && parseInt(n.Scalar(), i)) {
      out = double(i);
    } else if ((tag == "!!float" || tag == "!!int") && parseFloat(n.Scalar(), d)) {
      out = d;
    } else {
      mismatch(n, kType<double>);
    }
  }

  void decode(const YAML::Node& n, bool& out) {
    if (n.IsNull()) return;
    if (!n.IsScalar()) return mismatch(n, kType<bool>);
    const std::string tag = shortTag(n);
    bool v;
    if ((tag == "!!bool" && isCoreBool(n.Scalar(), v)) || (tag == "!!str" && isWordBool(n.Scalar(), v))) {
      out = v;
    } else {
      mismatch(n, kType<bool>);
    }
  }

  // A list in the file replaces the whole list; null empties it.
  template <class T>
  void decode(const YAML::Node& n, std::vector<T>& out) {
    if (n.IsNull()) return out.clear();
    if (!n.IsSequence()) return mismatch(n, kType<std::vector<T>>);
    std::vector<T> items;
    items.reserve(n.size());
    for (const auto& item : n) decode(item, items.emplace_back());
    out = std::move(items);
  }

  // Entries are added; each is decoded from zero, so one named like a
  // built-in replaces it whole. Null empties the map.
  void decode(const YAML::Node& n, std::map<std::string, llm::ModelConfig>& out) {
    using Map = std::map<std::string, llm::ModelConfig>;
    if (n.IsNull()) return out.clear();
    if (!n.IsMap()) return mismatch(n, kType<Map>);
    rejectDuplicateKeys(n);
    for (auto it = n.begin(); it != n.end(); ++it) {
      std::string name;
      decode(it->first, name);
      llm::ModelConfig model;
      decode(it->second, model);
      out[name] = model;
    }
  }

  // yaml-cpp keeps both entries of a repeated key, where the last would then
  // win silently; a repeated key is an error instead.
  void rejectDuplicateKeys(const YAML::Node& n) {
    std::map<std::string, int, std::less<>> firstLine;
    for (auto it = n.begin(); it != n.end(); ++it) {
      if (!it->first.IsScalar()) continue;
      const int line = it->first.Mark().line + 1;
      const auto [at, fresh] = firstLine.emplace(it->first.Scalar(), line);
      if (!fresh) {
        errors.push_back("line " + std::to_string(line) + ": mapping key \"" + it->first.Scalar() +
                         "\" already defined at line " + std::to_string(at->second));
      }
    }
  }

  // Calls field(key, value) for each entry of a mapping; unknown keys are
  // the callee's to ignore.
  template <class T, class F>
  void record(const YAML::Node& n, F&& field) {
    if (n.IsNull()) return;
    if (!n.IsMap()) return mismatch(n, kType<T>);
    rejectDuplicateKeys(n);
    for (auto it = n.begin(); it != n.end(); ++it) {
      if (!it->first.IsScalar()) continue;
      field(std::string_view(it->first.Scalar()), it->second);
    }
  }

  void decode(const YAML::Node& n, llm::ModelConfig& out) {
    record<llm::ModelConfig>(n, [&](std::string_view k, const YAML::Node& v) {
      if (k == "temperature") decode(v, out.temperature);
      else if (k == "max_tokens") decode(v, out.max_tokens);
      else if (k == "enabled") decode(v, out.enabled);
    });
  }

  void decode(const YAML::Node& n, llm::LLMConfig& out) {
    record<llm::LLMConfig>(n, [&](std::string_view k, const YAML::Node& v) {
      if (k == "provider") decode(v, out.provider);
      else if (k == "api_key") decode(v, out.api_key);
      else if (k == "base_url") decode(v, out.base_url);
      else if (k == "default_model") decode(v, out.default_model);
      else if (k == "models") decode(v, out.models);
      else if (k == "quota_limit") decode(v, out.quota_limit);
    });
  }

  void decode(const YAML::Node& n, ServerConfig& out) {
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
    record<DownloadsConfig>(n, [&](std::string_view k, const YAML::Node& v) {
      if (k == "preferred") decode(v, out.preferred);
      else if (k == "verify_sha256") decode(v, out.verify_sha256);
      else if (k == "allow_oss") decode(v, out.allow_oss);
      else if (k == "cache_dir") decode(v, out.cache_dir);
      else if (k == "sources") decode(v, out.sources);
      else if (k == "blocked_domains") decode(v, out.blocked_domains);
    });
  }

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
    });
  }
};

}  // namespace

platform::Result<void> decodeYaml(std::string_view text, Config& cfg) {
  YAML::Node root;
  try {
    root = YAML::Load(std::string(text));
  } catch (const YAML::Exception& e) {
    if (e.mark.is_null()) return platform::fail("yaml: " + e.msg);
    return platform::fail("yaml: line " + std::to_string(e.mark.line + 1) + ": " + e.msg);
  }
  Decoder d;
  d.decode(root, cfg);
  if (d.errors.empty()) return {};
  std::string msg = "yaml: unmarshal errors:";
  for (const auto& e : d.errors) msg += "\n  " + e;
  return platform::fail(std::move(msg));
}

}  // namespace orbilune::config
