#pragma once
// Whole YAML documents as generic tables, for files that are read, edited
// and written back in full (config.yaml). No yaml-cpp here.

#include <string>
#include <string_view>

#include "pkg/platform/error.h"
#include "pkg/platform/value.h"

namespace orbilune::platform::yaml {

// The document as a map of dynamic values: scalars by their
// resolved type, nested maps and lists. An empty document is an empty map;
// a document that is not a mapping, a repeated top-level key or a syntax
// error fails with the decoder's texts.
Result<Value::Map> decodeMapDocument(std::string_view text);

// The map as a block YAML document ending in a line break. Mapping keys
// come out sorted at every depth; a text that would read back as another
// type ("", "true", "123", "null") is double-quoted.
Result<std::string> encodeMapDocument(const Value::Map& doc);

}  // namespace orbilune::platform::yaml
