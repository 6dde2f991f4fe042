#pragma once
// Start-up steps that need no other component: where the configuration
// lives and the console warning about a missing model key.

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace orbilune::server {

// The configuration directory for an executable living in exeDir.
std::filesystem::path findConfigDir(const std::filesystem::path& exeDir);

// True when neither the environment key nor llm.api_key is set.
bool apiKeyMissing(std::string_view envKey, std::string_view configuredKey);

// The nine warning lines, written to out.
void printMissingKeyWarning(std::FILE* out, std::string_view provider, std::string_view model);

}  // namespace orbilune::server
