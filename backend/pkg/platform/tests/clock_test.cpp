/*
 * Checks that requireClock hands back the very shared pointer it was given, and that a null one
 * throws std::invalid_argument with the owner's name in its text.
 */
#include "pkg/platform/clock.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace orbilune::platform {
namespace {

TEST(RequireClock, HandsTheClockOnAndRefusesNoneByItsOwnersName) {
  const auto fake = std::make_shared<const FakeClock>();
  EXPECT_EQ(requireClock(fake, "Owner"), fake);
  try {
    requireClock(nullptr, "Orchestrator");
    FAIL() << "a missing clock was taken";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()), "Orchestrator needs a clock");
  }
}

}  // namespace
}  // namespace orbilune::platform
