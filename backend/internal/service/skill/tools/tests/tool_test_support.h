#pragma once
// What the tool tests share: one background context and whole-file reads.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "pkg/platform/context.h"

namespace orbilune::service::skill::tools {

inline const platform::Context& bg() {
  static const platform::Context ctx = platform::Context::Background();
  return ctx;
}

inline std::string readAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace orbilune::service::skill::tools
