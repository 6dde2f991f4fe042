/*
 * Hands out one shared system clock, built on first use.
 */
#include "app/platform/clock.h"

namespace orbilune::app::platform {

Clock& systemClock() {
  static SystemClock clock;
  return clock;
}

}  // namespace orbilune::app::platform
