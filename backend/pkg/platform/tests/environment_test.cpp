/*
 * Checks which variable names count as secret, that lookupEnv reads a copy and not the live
 * environment, and that wiping clears values from the block Linux shows in /proc/self/environ. The
 * wipe needs a process that was started with the variables already set, so a death test sets them,
 * has a new process started, and judges it by its exit code.
 */
#include "pkg/platform/environment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "pkg/platform/env.h"
#include "tests/harness/scoped_env.h"

namespace orbilune::platform {
namespace {

using orbilune::testing::ScopedEnv;

TEST(Environment, SecretLookingNames) {
  for (std::string_view name : {"ORBILUNE_LLM_API_KEY", "ANTHROPIC_AUTH_TOKEN", "openai_api_key", "APIKEY",
                                "AWS_SECRET_ACCESS_KEY", "PGPASSWORD", "DB_PASSWD", "GPG_PASSPHRASE",
                                "GOOGLE_APPLICATION_CREDENTIALS", "SSH_PRIVATE", "SMTP_PASS", "NPM_AUTH"}) {
    EXPECT_TRUE(looksLikeSecretName(name)) << name;
  }
  // Near misses: PASSAGE begins with PASS and AUTHOR with AUTH, so a plain substring search for
  // those words would wrongly match them.
  for (std::string_view name : {"PATH", "HOME", "PWD", "OLDPWD", "LANG", "ORBILUNE_ENDPOINT_OPENAI", "PASSAGE",
                                "AUTHOR", "TMPDIR"}) {
    EXPECT_FALSE(looksLikeSecretName(name)) << name;
  }
}

TEST(Environment, LookupReadsTheCopyTakenAtStart) {
  // The value set here is what lookupEnv sees, while the bare setenv after it changes just the
  // live environment; a lookup through getenv would return the later text.
  const ScopedEnv copied{"ORBILUNE_TEST_COPIED", "in the copy"};
  ::setenv("ORBILUNE_TEST_COPIED", "changed later", 1);
  EXPECT_EQ(lookupEnv("ORBILUNE_TEST_COPIED"), "in the copy");
  EXPECT_EQ(lookupEnv("ORBILUNE_TEST_NEVER_SET"), std::nullopt);
}

std::string procEnviron() {
  std::ifstream in("/proc/self/environ", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int failWith(const char* why) {
  std::fprintf(stderr, "%s\n", why);
  return 1;
}

// In a fresh process, whose variables sit in the block the kernel gave it:
// after the wipe, /proc/self/environ holds none of the withheld values but
// every other entry, and the copy still has them all.
int wipeInAFreshProcess() {
  const std::shared_ptr<const Env> env = processEnv();
  const std::string before = procEnviron();
  // Guards the test itself: had the key not been in the block before the wipe, its absence
  // afterwards would prove nothing.
  if (before.find("sk-wipe-me-0123456789") == std::string::npos) return failWith("the key was not in the block");
  auto wiped = wipeEnvironmentValues(
      [](std::string_view name) { return looksLikeSecretName(name) || name == "ORBILUNE_TEST_NAMED"; });
  if (!wiped) return failWith(wiped.error().what());
  const std::string after = procEnviron();
  // An equal size shows that values are overwritten in place rather than cut out, which is why the
  // names with their "=" are still looked for below.
  if (after.size() != before.size()) return failWith("the block changed size");
  for (const char* gone : {"sk-wipe-me", "named-value"}) {
    if (after.find(gone) != std::string::npos) return failWith("a withheld value is still in /proc/self/environ");
  }
  for (const char* kept : {"ORBILUNE_TEST_PLAIN=plain-value", "ORBILUNE_TEST_API_KEY=", "ORBILUNE_TEST_NAMED="}) {
    if (after.find(kept) == std::string::npos) return failWith("an entry went missing");
  }
  if (env->variable("ORBILUNE_TEST_API_KEY") != "sk-wipe-me-0123456789") return failWith("the copy lost the key");
  if (lookupEnv("ORBILUNE_TEST_NAMED") != "named-value") return failWith("lookupEnv lost a value");
  // A second pass finds nothing left to clear.
  auto again = wipeEnvironmentValues([](std::string_view name) { return name == "ORBILUNE_TEST_NAMED"; });
  // The result counts values cleared in this pass, so one that is already blank adds nothing.
  if (!again || *again != 0) return failWith("the second pass cleared something");
  return 0;
}

TEST(EnvironmentDeathTest, WipedValuesLeaveTheProcessBlockButNotTheCopy) {
  // In this style the child runs the test binary anew instead of merely forking, so the kernel
  // gives it a block that contains the variables set below. After a plain fork, /proc/self/environ
  // would still show the block from before they were set.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const ScopedEnv secret{"ORBILUNE_TEST_API_KEY", "sk-wipe-me-0123456789"};
  const ScopedEnv named{"ORBILUNE_TEST_NAMED", "named-value"};
  const ScopedEnv plain{"ORBILUNE_TEST_PLAIN", "plain-value"};
  EXPECT_EXIT(std::exit(wipeInAFreshProcess()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orbilune::platform
