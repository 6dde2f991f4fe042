#pragma once
// The environment of every child process the built-in tools start: the
// server's own, less the language-model secrets, so that a command such as
// "env" or "echo $VAR" cannot hand a key to the model.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbilune::service::skill::tools {

// The variables always kept from children.
inline constexpr std::string_view kWithheldVariables[] = {"ORBILUNE_LLM_API_KEY", "ANTHROPIC_AUTH_TOKEN",
                                                          "ANTHROPIC_API_KEY", "ORBILUNE_EXTERNAL_AGENT_TOKEN"};

// The configured llm.api_key and llm.base_url as they stand now; a value
// that names a variable ("$NAME" or "${NAME}") withholds that variable too.
using LLMSettingsSource = std::function<std::vector<std::string>()>;

// Start-up hands in the live settings, so a later edit that names another
// variable withholds that one from then on. Replaces an earlier source.
void setLLMSettingsSource(LLMSettingsSource source);

// The variable a setting names: "NAME" for "$NAME" or "${NAME}" as the whole
// value, none otherwise.
std::optional<std::string> variableNamedBy(std::string_view setting);

// This process's environment (as platform::Env copied it at start) less the
// withheld variables, whose values are first cleared from this process's
// own environment block (platform::wipeEnvironmentValues).
std::map<std::string, std::string> childEnvironment();

}  // namespace orbilune::service::skill::tools
