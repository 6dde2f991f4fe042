#pragma once
// Brings yaml-cpp: include it from .cpp files only.
//
// The YAML decoding rules shared by the configuration files and the
// skill files: plain scalars resolve
// to bool, int, float or string by their text; a value of the wrong kind is
// recorded as "line N: cannot unmarshal <tag> `<value>` into <type>" and
// decoding goes on; a key repeated in one mapping is an error; unknown keys
// are ignored; null leaves scalars and records as they are and empties
// lists. A file's decoder derives from YamlDecoder and adds one decode()
// per record, built on record(), and names each record for the errors with
// ORBILUNE_YAML_TYPE_NAME at global scope.

#include <yaml-cpp/yaml.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "pkg/platform/error.h"
#include "pkg/platform/value.h"

namespace orbilune::platform::yaml {

// The type's name as decoding errors spell it; each record specializes it.
template <class T>
struct YamlTypeName;
template <>
struct YamlTypeName<std::string> {
  static constexpr std::string_view value = "string";
};
template <>
struct YamlTypeName<std::int64_t> {
  static constexpr std::string_view value = "int";
};
template <>
struct YamlTypeName<double> {
  static constexpr std::string_view value = "float64";
};
template <>
struct YamlTypeName<bool> {
  static constexpr std::string_view value = "bool";
};

template <>
struct YamlTypeName<Value> {
  static constexpr std::string_view value = "interface {}";
};
template <>
struct YamlTypeName<Value::Map> {
  static constexpr std::string_view value = "map[string]interface {}";
};

// Names a record for the errors, at global scope:
//   ORBILUNE_YAML_TYPE_NAME(orbilune::config::DevTeam, "config.DevTeam")
#define ORBILUNE_YAML_TYPE_NAME(T, name)             \
  template <>                                        \
  struct orbilune::platform::yaml::YamlTypeName<T> { \
    static constexpr std::string_view value = name;  \
  };

namespace detail {

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

bool isCoreBool(std::string_view s, bool& value);
bool isWordBool(std::string_view s, bool& value);
bool parseInt(std::string_view s, std::int64_t& value);
bool parseFloat(std::string_view s, double& value);
std::string shortTag(const YAML::Node& n);

void appendMismatch(std::vector<std::string>& errors, const YAML::Node& n, std::string_view into);
void appendRepeatedKeys(std::vector<std::string>& errors, const YAML::Node& n);

Result<YAML::Node> parseDocument(std::string_view text);
Result<void> unmarshalErrors(const std::vector<std::string>& errors);
// Any node as a dynamic value: plain scalars by their resolved tag, lists and maps nested.
Value anyValue(const YAML::Node& n);

}  // namespace detail

// Lists are named "[]" and their element's name.
template <class T>
std::string yamlTypeName() {
  if constexpr (detail::IsVector<T>::value) {
    return "[]" + yamlTypeName<typename T::value_type>();
  } else {
    return std::string(YamlTypeName<T>::value);
  }
}

template <class Self>
class YamlDecoder {
 public:
  std::vector<std::string> errors;

  void mismatch(const YAML::Node& n, std::string_view into) { detail::appendMismatch(errors, n, into); }

  void decode(const YAML::Node& n, std::string& out) {
    if (n.IsNull()) return;
    if (!n.IsScalar()) return mismatch(n, yamlTypeName<std::string>());
    out = n.Scalar();
  }

  void decode(const YAML::Node& n, std::int64_t& out) {
    if (n.IsNull()) return;
    std::int64_t v;
    if (detail::shortTag(n) != "!!int" || !detail::parseInt(n.Scalar(), v)) {
      return mismatch(n, yamlTypeName<std::int64_t>());
    }
    out = v;
  }

  void decode(const YAML::Node& n, double& out) {
    if (n.IsNull()) return;
    const std::string tag = detail::shortTag(n);
    std::int64_t i;
    double d;
    if (tag == "!!int" && detail::parseInt(n.Scalar(), i)) {
      out = double(i);
    } else if ((tag == "!!float" || tag == "!!int") && detail::parseFloat(n.Scalar(), d)) {
      out = d;
    } else {
      mismatch(n, yamlTypeName<double>());
    }
  }

  void decode(const YAML::Node& n, bool& out) {
    if (n.IsNull()) return;
    if (!n.IsScalar()) return mismatch(n, yamlTypeName<bool>());
    const std::string tag = detail::shortTag(n);
    bool v;
    if ((tag == "!!bool" && detail::isCoreBool(n.Scalar(), v)) ||
        (tag == "!!str" && detail::isWordBool(n.Scalar(), v))) {
      out = v;
    } else {
      mismatch(n, yamlTypeName<bool>());
    }
  }

  // A list in the file replaces the whole list; null empties it.
  template <class T>
  void decode(const YAML::Node& n, std::vector<T>& out) {
    if (n.IsNull()) return out.clear();
    if (!n.IsSequence()) return mismatch(n, yamlTypeName<std::vector<T>>());
    std::vector<T> items;
    items.reserve(n.size());
    for (const auto& item : n) self().decode(item, items.emplace_back());
    out = std::move(items);
  }

  // Any value, as a dynamic value: plain scalars by their
  // resolved tag (bool, int64, double, else text), lists and maps nested.
  void decode(const YAML::Node& n, Value& out) { out = detail::anyValue(n); }

  // A map of dynamic values: keys are the entries' texts; null leaves out as it was.
  void decode(const YAML::Node& n, Value::Map& out) {
    if (n.IsNull()) return;
    if (!n.IsMap()) return mismatch(n, yamlTypeName<Value::Map>());
    rejectDuplicateKeys(n);
    for (auto it = n.begin(); it != n.end(); ++it) {
      if (it->first.IsScalar()) out[it->first.Scalar()] = detail::anyValue(it->second);
    }
  }

  // yaml-cpp keeps both entries of a repeated key, where the last would then
  // win silently; a repeated key is an error instead.
  void rejectDuplicateKeys(const YAML::Node& n) { detail::appendRepeatedKeys(errors, n); }

  // Calls field(key, value) for each entry of a mapping; unknown keys are
  // the callee's to ignore.
  template <class T, class F>
  void record(const YAML::Node& n, F&& field) {
    if (n.IsNull()) return;
    if (!n.IsMap()) return mismatch(n, yamlTypeName<T>());
    rejectDuplicateKeys(n);
    for (auto it = n.begin(); it != n.end(); ++it) {
      if (!it->first.IsScalar()) continue;
      field(std::string_view(it->first.Scalar()), it->second);
    }
  }

 private:
  Self& self() { return static_cast<Self&>(*this); }
};

// Decodes a whole document over out with a fresh Decoder. A syntax error
// reads "yaml: line N: ..."; mismatches come together under "yaml:
// unmarshal errors:", one indented line each. On error out is left partly
// decoded.
template <class Decoder, class T>
Result<void> decodeYamlDocument(std::string_view text, T& out) {
  auto root = detail::parseDocument(text);
  if (!root) return fail(root.error());
  Decoder d;
  d.decode(*root, out);
  return detail::unmarshalErrors(d.errors);
}

}  // namespace orbilune::platform::yaml
