#pragma once
// What the tool tests share: one background context, whole-file reads and
// the fields of a tool's answer.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "pkg/platform/context.h"
#include "pkg/platform/env.h"
#include "pkg/platform/value.h"

namespace orbilune::service::skill::tools {

inline const platform::Context& bg() {
  static const platform::Context ctx = platform::Context::Background();
  return ctx;
}

// This process's Env as it is now (after any ScopedEnv); one that a later
// ScopedEnv replaces stays alive, so a tool may keep the reference.
inline const platform::Env& thisProcess() { return *platform::processEnv(); }

inline std::string readAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// One field of an answer; null when it is missing.
inline platform::Value at(const platform::Value& v, std::string_view key) {
  const platform::Value* found = v.find(key);
  return found ? *found : platform::Value();
}

// The answer of a tool that failed with error.
inline platform::Value failed(std::string error) {
  return platform::Value(platform::Value::Map{{"success", false}, {"error", std::move(error)}});
}

}  // namespace orbilune::service::skill::tools
