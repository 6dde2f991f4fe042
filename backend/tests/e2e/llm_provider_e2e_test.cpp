// The language-model provider at start-up: built after the database from
// llm.provider, fatal when the name is unknown.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/harness/server_process.h"
#include "tests/harness/temp_server_dir.h"

namespace orbilune::testing {
namespace {

// Runs the server on a small llm config and reads its log to place provider creation within
// start-up, after the schema migration and before listening. indexOf gives the position of the
// first line whose message is exactly equal, or -1 when there is none, so comparing two results
// compares log order and -1 also serves as proof of absence.
std::ptrdiff_t indexOf(const std::vector<LogLine>& lines, std::string_view message) {
  const auto it = std::find_if(lines.begin(), lines.end(), [&](const LogLine& l) { return l.message() == message; });
  return it == lines.end() ? -1 : it - lines.begin();
}

TEST(LLMProviderE2E, UnsupportedProviderEndsStartUp) {
  // Names are exact: "Claude" is not "claude".
  TempServerDir dir("llm:\n  provider: Claude\n");
  ServerProcess server(dir);
  // This process is meant to exit by itself with code 1, so the test launches it and waits for the
  // exit instead of calling start().
  ASSERT_TRUE(server.launch());
  EXPECT_EQ(server.waitExit(), 1);

  const auto fatal = server.waitForMessage("failed to create LLM provider");
  ASSERT_TRUE(fatal);
  EXPECT_EQ(fatal->level(), "fatal");
  EXPECT_EQ(fatal->field("error"), "unsupported provider: Claude");
  EXPECT_EQ(fatal->field("provider"), "Claude");
  const auto lines = server.logLines();
  EXPECT_GT(indexOf(lines, "failed to create LLM provider"), indexOf(lines, "database schema migrated"));
  EXPECT_EQ(indexOf(lines, "server listening"), -1);
}

TEST(LLMProviderE2E, KimiStartsOnTheOpenAICompatibleClient) {
  TempServerDir dir("llm:\n  provider: kimi\n  api_key: sk-test-key\n");
  ServerProcess server(dir);
  ASSERT_TRUE(server.start());
  const auto ready = server.waitForMessage("LLM provider initialized");
  ASSERT_TRUE(ready);
  EXPECT_EQ(ready->level(), "info");
  // The field names the client in use, so a configured kimi is logged as openai.
  EXPECT_EQ(ready->field("provider"), "openai");

  const auto lines = server.logLines();
  const auto at = indexOf(lines, "LLM provider initialized");
  EXPECT_GT(at, indexOf(lines, "database schema migrated"));
  // Without a listening line the right side is -1 and this fails.
  EXPECT_LT(at, indexOf(lines, "server listening"));
  for (const auto& l : lines) EXPECT_EQ(l.raw.find("sk-test-key"), std::string::npos) << l.raw;
  EXPECT_EQ(server.stop(), 0);
}

}  // namespace
}  // namespace orbilune::testing
