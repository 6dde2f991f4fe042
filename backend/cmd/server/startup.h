#pragma once
// Start-up steps that need no other component: where the configuration
// lives, the console warning about a missing model key and the secrets
// cleared from the process's environment block.

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/platform/error.h"

namespace orbilune::server {

// The configuration directory for an executable living in exeDir.
std::filesystem::path findConfigDir(const std::filesystem::path& exeDir);

// True when neither the environment key nor llm.api_key is set.
bool apiKeyMissing(std::string_view envKey, std::string_view configuredKey);

// The nine warning lines, written to out.
void printMissingKeyWarning(std::FILE* out, std::string_view provider, std::string_view model);

// Clears from this process's environment block (what /proc/<pid>/environ
// shows a child) the values of the variables always kept from children, of
// those the llm settings (llm.api_key, llm.base_url) name as "$NAME", and of
// every variable whose name looks like a secret. The server reads the copy
// platform::Env took at start, so nothing it needs is lost.
platform::Result<std::size_t> clearSecretsFromEnvironmentBlock(const std::vector<std::string>& llmSettings);

}  // namespace orbilune::server
