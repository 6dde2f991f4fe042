// The external agent call: the request it sends, the three reply forms it
// reads, and where it may go. Agents on hosts the operator did not list are
// reached only at public addresses and never get the token; a listed host
// gets it; redirects, error statuses and long replies are failures.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "internal/model/external_agent.h"
#include "internal/service/workspace/model/external_agent_client.h"
#include "pkg/platform/context.h"
#include "tests/harness/fake_http_server.h"

namespace orbilune::service::workspace::model {
namespace {

using orbilune::testing::FakeHttpServer;
using orbilune::testing::FakeReply;
using orbilune::testing::jsonReply;

// Compares the exact text, so key order, the escaped quotes and the unescaped Chinese characters
// are all part of what is checked.
TEST(ExternalAgentPayload, IsAChatRequestForModelClaudeWithTheRequestAsTheOneUserMessage) {
  EXPECT_EQ(openaiPayload("写 \"三条\" 文案"),
            R"({"model":"claude","messages":[{"role":"user","content":"写 \"三条\" 文案"}],)"
            R"("temperature":0.7,"max_tokens":1200})");
}

// body is what the agent sent, result what the caller gets, and name is printed when a case fails.
struct ReplyCase {
  const char* name;
  std::string body;
  std::string result;
};

TEST(ExternalAgentResult, ReadsTheFirstFormThatFits) {
  // The cases fix an order: chat form, then flat object, then the body as it came. A chat reply
  // with missing or null content yields an empty result and does not fall through to "output", but
  // content of another type rejects the form and returns the whole body. A flat object may hold
  // only strings and nulls, so one number or an empty "choices" list disqualifies it. Text from
  // the first two forms is trimmed; a raw body is not.
  const std::vector<ReplyCase> cases = {
      {"chat content trimmed", R"({"choices":[{"message":{"content":"  done  "}}]})", "done"},
      {"first choice wins", R"({"choices":[{"message":{"content":"a"}},{"message":{"content":"b"}}]})", "a"},
      {"chat without content", R"({"choices":[{"message":{}}],"output":"o"})", ""},
      {"chat with a null content", R"({"choices":[{"message":{"content":null}}]})", ""},
      {"chat content of another type", R"({"choices":[{"message":{"content":5}}]})",
       R"({"choices":[{"message":{"content":5}}]})"},
      {"choices of text are a flat object", R"({"choices":"x","output":"o"})", "o"},
      {"choices an object", R"({"choices":{"a":"b"},"output":"o"})", R"({"choices":{"a":"b"},"output":"o"})"},
      {"empty choices are not flat", R"({"choices":[],"output":"o"})", R"({"choices":[],"output":"o"})"},
      {"flat output", R"({"output":" o ","result":"r"})", "o"},
      {"flat result when output is empty", R"({"output":"","result":" r "})", "r"},
      {"flat null output", R"({"output":null,"result":"r"})", "r"},
      {"a number makes it not flat", R"({"output":"x","n":1})", R"({"output":"x","n":1})"},
      {"flat with neither", R"({"status":"ok"})", R"({"status":"ok"})"},
      {"not JSON, untrimmed", "  plain text\n", "  plain text\n"},
      {"a JSON list", R"(["a"])", R"(["a"])"},
      {"empty body", "", ""},
  };
  for (const ReplyCase& c : cases) EXPECT_EQ(externalAgentResult(c.body), c.result) << c.name;
}

TEST(ExternalAgentHosts, MatchTheWholeHostWithoutCaseOnAnyPort) {
  // The list mixes case and has an IPv6 entry in brackets, so both sides of the comparison must be
  // brought to one form.
  const std::vector<std::string> allowed = {"Agents.LAN", "10.0.0.5", "[::1]"};
  struct Case {
    const char* url;
    bool allowed;
  };
  // The false cases are near misses: a longer name ending in the listed one, the listed name as a
  // prefix, the listed name as user info before "@" (the host there is evil.test), a scheme other
  // than http or https, and no scheme at all.
  for (const Case& c : std::vector<Case>{{"http://agents.lan/run", true},
                                         {"https://AGENTS.lan:8443/x", true},
                                         {"http://10.0.0.5:9000/", true},
                                         {"http://[::1]:8080/", true},
                                         {"http://evil-agents.lan/", false},
                                         {"http://agents.lan.evil.test/", false},
                                         {"http://agents.lan@evil.test/", false},
                                         {"ftp://agents.lan/", false},
                                         {"agents.lan", false},
                                         {"", false}}) {
    EXPECT_EQ(isAllowedAgentHost(allowed, c.url), c.allowed) << c.url;
  }
}

// An agent at the fake, under a name of its own when one is given.
orbilune::model::ExternalAgent agentAt(const std::string& endpoint, const std::string& status = "active") {
  return orbilune::model::ExternalAgent{.ID = "a1", .Name = "N", .Endpoint = endpoint, .Status = status};
}

// One fake server is reached in two ways: by its base URL, whose host is on the list, and as
// "agent.test", which is not. A difference in what it receives then comes from the host rule
// alone.
class ExternalAgentCall : public ::testing::Test {
 protected:
  // "agent.test" resolves to the fake and may be connected to, as a public
  // host would be; it is not on the operator's list.
  ExternalAgentClient::Options unlisted() const {
    // Only the literal address is listed. The stubbed resolve and allow let "agent.test" through
    // to the same loopback server, which the real public-address rule would refuse.
    return {.allowedHosts = {"127.0.0.1"},
            .token = "tok-1",
            .resolve = [](std::string_view) -> platform::Result<std::vector<std::string>> {
              return std::vector<std::string>{"127.0.0.1"};
            },
            .allow = [](std::string_view, uint16_t) { return true; }};
  }
  std::string atName(const std::string& path) const {
    // The port has to be carried over, since the stub resolves only the host name.
    return "http://agent.test:" + std::to_string(fake.port()) + path;
  }

  FakeHttpServer fake;
  platform::Context ctx = platform::Context::Background();
};

TEST_F(ExternalAgentCall, ASandboxAgentOrOneWithoutEndpointSendsNothing) {
  const ExternalAgentClient client(unlisted());
  // Each agent breaks one condition: the first has a working endpoint but sandbox status, the
  // second is active with an empty endpoint.
  for (const auto& agent : {agentAt(fake.baseUrl() + "/run", "sandbox"), agentAt("")}) {
    auto r = client.callExternalAgent(ctx, agent, "task");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), kAgentNotCallable);
  }
  // No route is registered either, so the empty request list shows that the refusal came before
  // sending.
  EXPECT_TRUE(fake.requests().empty());
}

TEST_F(ExternalAgentCall, OnlyAListedHostIsSentTheToken) {
  fake.route("POST", "/run", jsonReply(200, R"({"output":"ok"})"));
  const ExternalAgentClient client(unlisted());

  auto listed = client.callExternalAgent(ctx, agentAt(fake.baseUrl() + "/run"), "task");
  ASSERT_TRUE(listed) << listed.error().message();
  EXPECT_EQ(*listed, "ok");
  // Same server, path and client as the call before; only the host name differs.
  auto unlistedCall = client.callExternalAgent(ctx, agentAt(atName("/run")), "task");
  ASSERT_TRUE(unlistedCall) << unlistedCall.error().message();

  const auto seen = fake.requests();
  // Stops the test before seen[0] and seen[1] are read if a request is missing.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].header("Authorization").value_or("<none>"), "Bearer tok-1");
  EXPECT_EQ(seen[0].header("Content-Type").value_or(""), "application/json");
  EXPECT_EQ(nlohmann::json::parse(seen[0].body)["messages"][0]["content"], "task");
  // The header is dereferenced only when the check fails, which is when it exists.
  EXPECT_FALSE(seen[1].header("Authorization")) << *seen[1].header("Authorization");

  // Without a token there is no Authorization header at all, listed or not.
  auto noToken = unlisted();
  // Clears the token in a separate copy of the options, leaving the client above as it was.
  noToken.token.clear();
  ASSERT_TRUE(ExternalAgentClient(noToken).callExternalAgent(ctx, agentAt(fake.baseUrl() + "/run"), "t"));
  EXPECT_FALSE(fake.requests().back().header("Authorization"));
}

TEST_F(ExternalAgentCall, AnUnlistedHostOnAPrivateAddressIsRefusedBeforeAnythingIsSent) {
  // The route would answer with success, so a call that slipped through would make the check below
  // fail.
  fake.route("POST", "/run", jsonReply(200, R"({"output":"ok"})"));
  // The system's resolver and the public-address rule.
  const ExternalAgentClient client({.allowedHosts = {"agents.lan"}, .token = "tok-1"});
  // Loopback as an address, as a name and as an IPv4-mapped IPv6 address, then a link-local
  // address and a scheme that is not HTTP. None is on the list, which holds only "agents.lan".
  for (const std::string& url : {fake.baseUrl() + "/run", "http://localhost:" + std::to_string(fake.port()) + "/run",
                                 "http://[::ffff:127.0.0.1]:" + std::to_string(fake.port()) + "/run",
                                 std::string("http://169.254.169.254/latest"), std::string("file:///etc/passwd")}) {
    EXPECT_FALSE(client.callExternalAgent(ctx, agentAt(url), "task")) << url;
  }
  // Covers the three URLs that point at the fake; for the other two the failed result is the
  // evidence.
  EXPECT_TRUE(fake.requests().empty());
}

TEST_F(ExternalAgentCall, RedirectsErrorStatusesAndLongRepliesFail) {
  // The target answers 200, so following the redirect would turn this failure into a success.
  fake.route("POST", "/moved", FakeReply{.status = 302, .headers = {{"Location", "/run"}}, .body = "moved"});
  fake.route("POST", "/run", jsonReply(200, R"({"output":"ok"})"));
  fake.route("POST", "/broken", jsonReply(500, R"({"error":"boom"})"));
  // 64 bytes against the limit of 32 set below.
  fake.route("POST", "/long", jsonReply(200, std::string(64, 'x')));
  fake.route("POST", "/empty", FakeReply{.status = 204});
  auto options = unlisted();
  options.maxBodyBytes = 32;
  const ExternalAgentClient client(options);

  EXPECT_FALSE(client.callExternalAgent(ctx, agentAt(fake.baseUrl() + "/moved"), "t"));
  auto broken = client.callExternalAgent(ctx, agentAt(fake.baseUrl() + "/broken"), "t");
  ASSERT_FALSE(broken);
  // The error body is 16 bytes, under the limit, so the message carries it whole.
  EXPECT_EQ(broken.error().message(), R"(external agent returned status 500: {"error":"boom"})");
  EXPECT_FALSE(client.callExternalAgent(ctx, agentAt(fake.baseUrl() + "/long"), "t"));
  auto empty = client.callExternalAgent(ctx, agentAt(fake.baseUrl() + "/empty"), "t");
  // A success status with no body is a valid empty result, not a failure.
  ASSERT_TRUE(empty) << empty.error().message();
  EXPECT_EQ(*empty, "");

  // The redirect was not followed.
  for (const auto& r : fake.requests()) EXPECT_NE(r.path, "/run");
}

}  // namespace
}  // namespace orbilune::service::workspace::model
