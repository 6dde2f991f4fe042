#pragma once
// Doubles shared by the layer tests: the harness's scripted provider, a
// logger that drops everything and one that keeps it.

#include <cstdio>
#include <functional>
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

}  // namespace orbilune::collaboration::testing
