#pragma once
// Decodes config.yaml text over an existing record, field by field:
// - a plain scalar's type comes from its text: true/false (three casings)
//   is a bool, a decimal, 0x or 0o integer an int, a decimal float or
//   .inf/.nan a float, anything else a string; an explicit tag wins;
// - a bool field also takes y/yes/on and n/no/off; an int field takes no
//   float, a float field takes an int; null leaves a field as it is, but
//   empties a list or map;
// - each value of the wrong kind is listed ("line N: cannot unmarshal !!str
//   `abc` into int", values over 10 characters shortened) under "yaml:
//   unmarshal errors:", and decoding goes on past it; a key repeated in one
//   mapping is such an error too; text that is not YAML fails as
//   "yaml: line N: <reason>".

#include <string_view>

#include "internal/config/config.h"
#include "pkg/platform/error.h"

namespace orbilune::config {

// Keys in the text replace the matching fields, lists replace whole lists,
// llm.models entries are added (an entry replaces one of the same name whole)
// and unknown keys are ignored. On error cfg is left partly decoded.
platform::Result<void> decodeYaml(std::string_view text, Config& cfg);

}  // namespace orbilune::config
