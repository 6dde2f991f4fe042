#pragma once
// Reading a tool's parameters: a parameter counts only when it has the
// expected kind, so a number decoded from JSON (a double) is no integer.

#include <cstdint>
#include <optional>
#include <string>

#include "pkg/platform/value.h"

namespace orbilune::service::skill::tools {

inline const platform::Value* param(const platform::Value::Map& params, const std::string& name) {
  const auto it = params.find(name);
  return it == params.end() ? nullptr : &it->second;
}

// The text, or fallback when the parameter is absent or not a text.
inline std::string textParam(const platform::Value::Map& params, const std::string& name, std::string fallback = {}) {
  const platform::Value* v = param(params, name);
  const std::string* s = v ? v->getString() : nullptr;
  return s ? *s : std::move(fallback);
}

inline std::optional<int64_t> intParam(const platform::Value::Map& params, const std::string& name) {
  const platform::Value* v = param(params, name);
  return v ? v->getInt() : std::nullopt;
}

inline bool boolParam(const platform::Value::Map& params, const std::string& name, bool fallback = false) {
  const platform::Value* v = param(params, name);
  const auto b = v ? v->getBool() : std::nullopt;
  return b.value_or(fallback);
}

// The shared container itself (changes reach the caller), or nullptr.
inline platform::Value::List* listParam(const platform::Value::Map& params, const std::string& name) {
  const platform::Value* v = param(params, name);
  return v ? v->asList() : nullptr;
}

inline platform::Value::Map* mapParam(const platform::Value::Map& params, const std::string& name) {
  const platform::Value* v = param(params, name);
  return v ? v->asMap() : nullptr;
}

}  // namespace orbilune::service::skill::tools
