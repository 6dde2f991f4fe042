#pragma once
// What the agent tests share: one background context and a logger that
// writes nowhere.

#include <memory>

#include "pkg/platform/context.h"
#include "pkg/platform/logger.h"

namespace orbilune::agent {

inline const platform::Context& bg() {
  static const platform::Context ctx = platform::Context::Background();
  return ctx;
}

inline platform::Logger quiet() { return platform::Logger(std::make_shared<platform::LogSink>(nullptr)); }

}  // namespace orbilune::agent
