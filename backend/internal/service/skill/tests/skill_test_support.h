#pragma once
// What the skill tests share: one background context.

#include "pkg/platform/context.h"

namespace orbilune::service::skill {

inline const platform::Context& bg() {
  static const platform::Context ctx = platform::Context::Background();
  return ctx;
}

}  // namespace orbilune::service::skill
