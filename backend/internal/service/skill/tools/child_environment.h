#pragma once
// The environment of every child process the built-in tools start: the
// server's own, less the language-model secrets, so that a command such as
// "env" or "echo $VAR" cannot hand a key to the model.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/llm/live_settings.h"

namespace orbilune::service::skill::tools {

// The variables always kept from children.
inline constexpr std::string_view kWithheldVariables[] = {"ORBILUNE_LLM_API_KEY", "ANTHROPIC_AUTH_TOKEN",
                                                          "ANTHROPIC_API_KEY", "ORBILUNE_EXTERNAL_AGENT_TOKEN"};

// The variable a setting names: "NAME" for "$NAME" or "${NAME}" as the whole
// value, none otherwise.
std::optional<std::string> variableNamedBy(std::string_view setting);

// The environment a tool's child gets. The live settings' llm.api_key and
// llm.base_url, as they stand at each start, withhold the variable they name
// ("$NAME" or "${NAME}") too, so a later edit that names another variable
// withholds that one from then on.
class ChildEnvironment {
 public:
  // Without live settings only the fixed variables are withheld.
  ChildEnvironment() = default;
  explicit ChildEnvironment(std::shared_ptr<const llm::LiveSettings> live) : live_(std::move(live)) {}

  // This process's environment (as platform::Env copied it at start) less
  // the withheld variables, whose values are first cleared from this
  // process's own environment block (platform::wipeEnvironmentValues).
  std::map<std::string, std::string> variables() const;

 private:
  std::shared_ptr<const llm::LiveSettings> live_;
};

}  // namespace orbilune::service::skill::tools
