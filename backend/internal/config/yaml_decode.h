#pragma once
// Decodes config.yaml text over an existing record, the way the original Go
// server's YAML decoder did, so its files and its error texts carry over.

#include <string_view>

#include "internal/config/config.h"
#include "pkg/platform/error.h"

namespace orbilune::config {

// Keys in the text replace the matching fields, lists replace whole lists,
// llm.models entries are added (an entry replaces one of the same name whole)
// and unknown keys are ignored. On error cfg is left partly decoded.
platform::Result<void> decodeYaml(std::string_view text, Config& cfg);

}  // namespace orbilune::config
