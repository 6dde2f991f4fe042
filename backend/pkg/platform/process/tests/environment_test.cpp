/*
 * Checks that environmentWithout() drops just the variables named to it from the snapshot that
 * processEnv() returns, and that a child run with the result sees the same choice.
 */
#include "pkg/platform/process/environment.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "pkg/platform/process/process.h"
#include "tests/harness/scoped_env.h"

namespace orbilune::platform::process {
namespace {

TEST(EnvironmentWithout, DropsTheNamedKeysAndKeepsTheRest) {
  using orbilune::testing::ScopedEnv;
  // The third name begins with the dropped one, so a prefix match would show up as its loss.
  const ScopedEnv vars[] = {{"ORBILUNE_TEST_SECRET", "s3cret"}, {"ORBILUNE_TEST_KEEP", "a=b c"},
                            {"ORBILUNE_TEST_SECRET_NOT", "kept"}};
  // Read from the copy taken at start, not from the live block.
  ::setenv("ORBILUNE_TEST_LATE", "late", 1);
  // ORBILUNE_TEST_ABSENT is not among the variables set here: naming a missing key must be
  // harmless.
  const auto env = environmentWithout(*processEnv(), {"ORBILUNE_TEST_SECRET", "ORBILUNE_TEST_ABSENT"});
  ::unsetenv("ORBILUNE_TEST_LATE");
  EXPECT_FALSE(env.contains("ORBILUNE_TEST_LATE"));
  EXPECT_FALSE(env.contains("ORBILUNE_TEST_SECRET"));
  EXPECT_FALSE(env.contains("ORBILUNE_TEST_ABSENT"));
  ASSERT_TRUE(env.contains("ORBILUNE_TEST_KEEP"));
  EXPECT_EQ(env.at("ORBILUNE_TEST_KEEP"), "a=b c");
  EXPECT_EQ(env.at("ORBILUNE_TEST_SECRET_NOT"), "kept");  // exact names only
  ASSERT_TRUE(env.contains("PATH"));
  EXPECT_EQ(env.at("PATH"), std::getenv("PATH"));

  // What a child started with it sees.
  Command cmd;
  cmd.argv = {"/usr/bin/env"};
  cmd.env = env;
  auto o = run(Context::Background(), cmd);
  ASSERT_TRUE(o) << o.error().message();
  EXPECT_NE(o->stdoutText.find("ORBILUNE_TEST_KEEP=a=b c\n"), std::string::npos);
  // The '=' matters: without it the search would also find ORBILUNE_TEST_SECRET_NOT, which is
  // passed on.
  EXPECT_EQ(o->stdoutText.find("ORBILUNE_TEST_SECRET="), std::string::npos);
}

}  // namespace
}  // namespace orbilune::platform::process
