#pragma once
// Private to pkg/skill and brings yaml-cpp: include it from this
// directory's .cpp files only.
//
// Go's YAML decoding rules for the skill files: any scalar reads into a
// text, a value of the wrong kind is recorded as "line N: cannot unmarshal
// <tag> into <type>" and reading goes on, a key repeated in one mapping is
// an error, unknown keys are ignored and null leaves a field as it was.

#include <yaml-cpp/yaml.h>

#include <string>
#include <string_view>
#include <vector>

#include "pkg/platform/error.h"
#include "pkg/platform/value.h"

namespace orbilune::skill {

class YamlReader {
 public:
  void text(const YAML::Node& n, std::string& out);
  void flag(const YAML::Node& n, bool& out);
  void texts(const YAML::Node& n, std::vector<std::string>& out);
  // Any value the way Go decodes into interface{}.
  void any(const YAML::Node& n, platform::Value& out);
  void anyMap(const YAML::Node& n, platform::Value::Map& out);

  // Calls field(key, value) for each entry of a mapping; typeName names the
  // record in a mismatch. False when n is not a mapping (or is null).
  template <class F>
  bool record(const YAML::Node& n, std::string_view typeName, F&& field) {
    if (n.IsNull() || !n.IsDefined()) return false;
    if (!n.IsMap()) {
      mismatch(n, typeName);
      return false;
    }
    rejectRepeatedKeys(n);
    for (auto it = n.begin(); it != n.end(); ++it) {
      if (it->first.IsScalar()) field(std::string_view(it->first.Scalar()), it->second);
    }
    return true;
  }

  // Each element of a sequence; a non-sequence is a mismatch with typeName.
  template <class F>
  void sequence(const YAML::Node& n, std::string_view typeName, F&& element) {
    if (n.IsNull() || !n.IsDefined()) return;
    if (!n.IsSequence()) return mismatch(n, typeName);
    for (const auto& item : n) element(item);
  }

  void mismatch(const YAML::Node& n, std::string_view into);
  // "yaml: unmarshal errors:" with one indented line per mismatch.
  platform::Result<void> result() const;

 private:
  void rejectRepeatedKeys(const YAML::Node& n);
  std::vector<std::string> errors_;
};

// The document's root node; a syntax error reads "yaml: line N: <reason>".
platform::Result<YAML::Node> parseYamlDocument(std::string_view text);

}  // namespace orbilune::skill
