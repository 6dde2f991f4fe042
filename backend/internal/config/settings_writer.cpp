/*
 * Merges the run-time LLM and sandbox settings into the configuration file. writeRuntimeSettings
 * reads the file as a generic table, seals the key, overlays the two blocks and writes the whole
 * document back. Going through a generic table instead of Config is what lets keys unknown to the
 * program survive.
 */
#include "internal/config/settings_writer.h"

#include "pkg/platform/format.h"
#include "pkg/platform/fs/file.h"
#include "pkg/platform/os_error.h"
#include "pkg/platform/sealer/secret_sealer.h"
#include "pkg/platform/value.h"
#include "pkg/platform/yaml/document.h"

namespace orbilune::config {

using platform::Result;
using platform::Value;

namespace {

// "$NAME" or "${NAME}" as the whole value, as the provider factory reads it:
// a pointer to the key, not the key.
bool isEnvReference(std::string_view value) {
  // "$" alone is no reference, and the size check also makes value[1] valid. "$X" and "${X}" pass,
  // while "${X" does not and is sealed like a plain key.
  if (value.size() < 2 || value.front() != '$') return false;
  return value[1] != '{' || value.ends_with('}');
}

Value::Map modelValue(const llm::ModelConfig& m) {
  return Value::Map{{"temperature", Value(m.temperature)}, {"max_tokens", Value(m.max_tokens)},
                    {"enabled", Value(m.enabled)}};
}

// The table under key when it is one; an empty one otherwise.
Value::Map tableAt(const Value::Map& map, const std::string& key) {
  // Returns a copy, so the caller must assign the edited table back to its parent. A value of
  // another type counts as no table and is replaced by that assignment.
  const auto it = map.find(key);
  if (it == map.end() || !it->second.asMap()) return {};
  return *it->second.asMap();
}

// The whole file as a generic table.
Result<Value::Map> readSettingsMap(const std::filesystem::path& path) {
  auto text = platform::fs::readFile(path);
  if (!text) return platform::fail(text.error());
  return platform::yaml::decodeMapDocument(*text);
}

}  // namespace

Result<void> writeRuntimeSettings(const std::filesystem::path& configPath, const llm::LLMConfig& cfg,
                                  const std::string& sandboxDir, const platform::sealer::SecretSealer& sealer) {
  const std::string path = configPath.string();
  auto doc = readSettingsMap(configPath);
  // A server that started without the file gets one, rather than failing
  // every change.
  if (!doc && platform::isNotExist(doc.error())) doc = Value::Map{};
  if (!doc) return platform::fail(platform::errorf("failed to read config file %s: %w", path, doc.error()));

  // Stays empty when no key is set, which overwrites the key in the file with an empty one.
  // Sealing comes before the document is edited, so a failure returns with the file untouched.
  std::string storedKey;
  if (isEnvReference(cfg.api_key)) {
    storedKey = cfg.api_key;
  } else if (!cfg.api_key.empty()) {
    auto sealed = sealer.seal(cfg.api_key);
    if (!sealed) return platform::fail(platform::errorf("failed to seal api_key: %w", sealed.error()));
    storedKey = std::move(*sealed);
  }

  Value::Map llmBlock = tableAt(*doc, "llm");
  llmBlock["provider"] = Value(cfg.provider);
  llmBlock["base_url"] = Value(cfg.base_url);
  llmBlock["default_model"] = Value(cfg.default_model);
  llmBlock["api_key"] = Value(std::move(storedKey));
  Value::Map models;
  // Entries that are not tables are dropped. The next loop then replaces same-named entries whole,
  // so extra keys inside a model that cfg also has do not survive.
  for (const auto& [name, entry] : tableAt(llmBlock, "models")) {
    if (entry.asMap()) models[name] = entry;
  }
  for (const auto& [name, model] : cfg.models) models[name] = Value(modelValue(model));
  llmBlock["models"] = Value(std::move(models));
  (*doc)["llm"] = Value(std::move(llmBlock));

  Value::Map sandbox = tableAt(*doc, "sandbox");
  sandbox["workspace_dir"] = Value(sandboxDir);
  (*doc)["sandbox"] = Value(std::move(sandbox));

  auto text = platform::yaml::encodeMapDocument(*doc);
  if (!text) return platform::fail(platform::errorf("failed to marshal config data: %w", text.error()));
  if (auto written = platform::fs::writeFileAtomic(configPath, *text, {.mode = 0644}); !written) {
    return platform::fail(platform::errorf("failed to write config file %s: %w", path, written.error()));
  }
  return {};
}

}  // namespace orbilune::config
