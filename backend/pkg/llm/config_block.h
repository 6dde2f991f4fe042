#pragma once
// The `llm` block of config.yaml. The provider factory and the LLM settings
// handler share one instance, so edits made through the handler reach the
// next provider created.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace orbilune::llm {

struct ModelConfig {
  double temperature = 0;
  std::int64_t max_tokens = 0;
  bool enabled = false;

  bool operator==(const ModelConfig&) const = default;
};

struct LLMConfig {
  std::string provider;
  std::string api_key;   // may be "$NAME"/"${NAME}", resolved when a provider is made
  std::string base_url;  // likewise
  std::string default_model;
  std::map<std::string, ModelConfig> models;
  std::int64_t quota_limit = 0;
  // Hosts a workspace's model binding may name although they are not public
  // (a local Ollama or LM Studio): a host name or address literal, on any
  // port, or with one ("host:port", "[v6]:port"). The server's own port is
  // never reached whatever the list says.
  std::vector<std::string> allowed_hosts;
  // A model call through a workspace's binding fails after this many seconds.
  std::int64_t binding_timeout_seconds = 180;
  // The model calls one account may hold at once across all its workspaces:
  // a quarter of the outbound pool's 32 workers.
  std::int64_t calls_per_account = 8;

  bool operator==(const LLMConfig&) const = default;
};

}  // namespace orbilune::llm
