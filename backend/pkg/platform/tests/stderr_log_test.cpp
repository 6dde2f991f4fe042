/*
 * Checks the timestamp put before lines on stderr, first for a fixed instant in a fixed zone, then
 * on captured output where just its shape can be known.
 */
#include "pkg/platform/stderr_log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <regex>
#include <string>

namespace orbilune::platform {
namespace {

using namespace std::chrono;

TEST(StderrLog, PrefixIsTheLocalDateAndTime) {
  const char* old = std::getenv("TZ");
  // The value is copied because setenv may invalidate the pointer getenv returned; later old is
  // merely tested for null.
  const std::string saved = old ? old : "";
  ::setenv("TZ", "JST-9", 1);
  ::tzset();
  // 2026-12-31 18:05:09 UTC is the next morning in Tokyo.
  const auto t = sys_days{2026y / 12 / 31} + 18h + 5min + 9s + 999ms;
  // JST-9 is nine hours ahead of UTC, so 18:05:09 becomes 03:05:09 the next day. The 999 ms are
  // cut off, not rounded up.
  EXPECT_EQ(stderrLogPrefix(t), "2027/01/01 03:05:09 ");
  if (old) {
    ::setenv("TZ", saved.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

TEST(StderrLog, WritesOneLineWithThePrefix) {
  ::testing::internal::CaptureStderr();
  stderrLog("agent executor: timed out");
  // A newline already at the end is not doubled.
  stderrLog("ends in a newline\n");
  stderrLogf("dialogue %s failed: %v", "r1", Error("boom"));
  const std::string out = ::testing::internal::GetCapturedStderr();
  const std::regex lines(
      R"re(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d agent executor: timed out\n)re"
      R"re(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d ends in a newline\n)re"
      R"re(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d dialogue r1 failed: boom\n)re");
  EXPECT_TRUE(std::regex_match(out, lines)) << out;
}

}  // namespace
}  // namespace orbilune::platform
