#pragma once
// Writes the settings changed at run time back into config.yaml.

#include <filesystem>
#include <string>

#include "pkg/llm/config_block.h"
#include "pkg/platform/error.h"

namespace orbilune::platform::sealer {
class SecretSealer;
}

namespace orbilune::config {

// Writes llm (the key sealed, unless it is a "$NAME"/"${NAME}" reference)
// and sandboxDir into the file at path. The file keeps every block but
// `llm` and `sandbox` as it has it, and inside those what is not written
// here: other `llm` keys, model entries only the file has, other `sandbox`
// keys. Comments and the file's key order are lost; keys come out sorted.
// A missing file is written anew.
platform::Result<void> writeRuntimeSettings(const std::filesystem::path& path, const llm::LLMConfig& llm,
                                            const std::string& sandboxDir,
                                            const platform::sealer::SecretSealer& sealer);

}  // namespace orbilune::config
