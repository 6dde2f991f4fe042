#pragma once
// Doubles shared by the layer tests: the harness's scripted provider, a
// logger that drops everything and one that keeps it; the golden files.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/llm/provider.h"
#include "pkg/platform/logger.h"
#include "tests/harness/captured_log.h"
#include "tests/harness/scripted_provider.h"

namespace orbilune::collaboration::testing {

using orbilune::testing::CapturedLog;
using orbilune::testing::ScriptedProvider;

inline platform::Logger quietLogger() { return platform::Logger(std::make_shared<platform::LogSink>(nullptr)); }

inline std::string readGolden(const std::string& name) {
  std::ifstream in(std::string(ORBILUNE_COLLABORATION_GOLDEN_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace orbilune::collaboration::testing
