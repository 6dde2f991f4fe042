// Outside endpoints replaced through the environment, as the real binary reports them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pkg/platform/endpoints.h"
#include "tests/harness/server_process.h"
#include "tests/harness/temp_server_dir.h"

namespace orbilune::testing {
namespace {

using platform::Endpoint;
using platform::endpointVariable;

// Endpoint addresses are replaced through the server's environment, and the log is searched for
// the line that reports each replacement. The test covers two replaced endpoints, one variable set
// to an empty string, and a run with no replacements at all.
std::vector<LogLine> overrideLines(const ServerProcess& server) {
  std::vector<LogLine> out;
  for (const auto& l : server.logLines()) {
    if (l.message() == "outside endpoint replaced by the environment") out.push_back(l);
  }
  return out;
}

TEST(EndpointsE2E, EachReplacementInForceIsLoggedAtInfo) {
  TempServerDir dir;
  ServerOptions opts;
  useEndpoint(opts, Endpoint::ClawHub, "http://127.0.0.1:4010");
  useEndpoint(opts, Endpoint::OpenAI, "http://127.0.0.1:4011/v1");
  opts.env[endpointVariable(Endpoint::Claude)] = "";  // set but empty: no replacement
  ServerProcess server(dir, opts);
  ASSERT_TRUE(server.start());
  // The log is read only after the server reports that it is listening, so the replacement lines
  // from startup are already there.
  ASSERT_TRUE(server.waitForMessage("server listening"));

  const auto lines = overrideLines(server);
  // The count also shows that the empty Claude variable is not reported. OpenAI comes first
  // although ClawHub was set first, so the order does not follow the calls above.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].level(), "info");
  EXPECT_EQ(lines[0].field("endpoint"), "OPENAI");
  EXPECT_EQ(lines[0].field("variable"), "ORBILUNE_ENDPOINT_OPENAI");
  EXPECT_EQ(lines[0].field("url"), "http://127.0.0.1:4011/v1");
  EXPECT_EQ(lines[1].field("endpoint"), "CLAWHUB");
  EXPECT_EQ(lines[1].field("url"), "http://127.0.0.1:4010");
  EXPECT_EQ(server.stop(), 0);

  // The same directory without the options: the replacements belong to the environment of one
  // process and leave nothing behind.
  ServerProcess plain(dir);
  ASSERT_TRUE(plain.start());
  ASSERT_TRUE(plain.waitForMessage("server listening"));
  EXPECT_TRUE(overrideLines(plain).empty());
  EXPECT_EQ(plain.stop(), 0);
}

}  // namespace
}  // namespace orbilune::testing
