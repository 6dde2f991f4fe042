/*
 * Drives APICallerSkill through both outcomes of its address check: targets it must refuse, and
 * requests it must carry out and report. FakeNetwork supplies the two hooks the tool is built on,
 * resolve and allow, so that made-up names lead to loopback while both hooks log what they were
 * asked. The fixture opens its FakeHttpServer's port in that network, so a call runs through name,
 * address check and a real local connection. The tests then compare the answer map, the requests
 * the server recorded and the logs.
 */
#include "internal/service/skill/tools/api_caller_skill.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "internal/service/skill/tools/tests/tool_test_support.h"
#include "pkg/platform/httpclient/outbound_policy.h"
#include "tests/harness/dead_end_port.h"
#include "tests/harness/fake_http_server.h"
#include "tests/harness/temp_server_dir.h"

namespace orbilune::service::skill::tools {
namespace {

using platform::Value;
using orbilune::testing::FakeHttpServer;
using orbilune::testing::FakeReply;

// Refusals are compared with this whole map, so they must carry exactly these two entries, with no
// status or body beside them.
const Value kBlocked(Value::Map{{"success", false}, {"error", "access to private/local networks is blocked"}});

// A network of made-up names: names map to fixed addresses, and the
// loopback address is open on the listed ports only. Every lookup and
// connection check is recorded.
struct FakeNetwork {
  // A name that is not listed fails to resolve. One name may have several addresses, as mixed.test
  // does.
  std::map<std::string, std::vector<std::string>> names;
  std::vector<uint16_t> openPorts;
  std::mutex mu;  // guards the two logs
  // Hosts in the order they were asked for, failed lookups included, since the entry is made
  // before the search.
  std::vector<std::string> lookups;
  std::vector<std::string> checks;

  // The hooks capture this, so the FakeNetwork must outlive the tools built from it.
  APICallerNetwork network() {
    return {
        .resolve = [this](std::string_view host) -> platform::Result<std::vector<std::string>> {
          std::lock_guard lock(mu);
          lookups.emplace_back(host);
          const auto it = names.find(std::string(host));
          if (it == names.end()) return platform::fail("lookup " + std::string(host) + ": no such host");
          return it->second;
        },
        .allow = [this](std::string_view ip, uint16_t port) {
          std::lock_guard lock(mu);
          checks.push_back(std::string(ip) + ":" + std::to_string(port));
          // The exception for listed loopback ports has to come before the real rule, which
          // refuses loopback.
          if (ip == "127.0.0.1" && std::find(openPorts.begin(), openPorts.end(), port) != openPorts.end()) return true;
          return platform::httpclient::isPublicAddress(ip, port);
        },
    };
  }
};

// Every refusal comes before a connection: the fake network never sees one.
TEST(APICaller, LocalAndPrivateTargetsAreRefusedBeforeAnyConnection) {
  FakeNetwork net;
  // mixed.test lists a public address first, so a check of the first address alone would let it
  // through.
  net.names = {{"rebind.test", {"127.0.0.1"}}, {"mixed.test", {"93.184.216.34", "10.0.0.7"}},
               {"meta.test", {"169.254.169.254"}}};
  const APICallerSkill tool(net.network());
  // A URL without a scheme, example.com, gets the same refusal as a local target.
  for (std::string_view url : {"http://127.0.0.1/", "http://10.1.2.3/", "http://[::1]/", "http://LOCALHOST/",
                               "example.com", "http://169.254.169.254/", "http://rebind.test/",
                               "http://mixed.test/", "https://meta.test/"}) {
    const auto got = tool.Execute(bg(), {{"url", std::string(url)}});
    ASSERT_TRUE(got) << url;
    EXPECT_EQ(*got, kBlocked) << url;
  }
  // Nine URLs give only three lookups: the literal addresses, localhost and the URL without a
  // scheme are refused without asking resolve.
  EXPECT_EQ(net.lookups, (std::vector<std::string>{"rebind.test", "mixed.test", "meta.test"}));
  // Only resolved addresses were checked, and none passed on to a connection.
  EXPECT_EQ(net.checks, (std::vector<std::string>{"127.0.0.1:80", "93.184.216.34:80", "10.0.0.7:80",
                                                  "169.254.169.254:443"}));

  // The system's resolver reads a bare number as an IPv4 address.
  const auto number = APICallerSkill().Execute(bg(), {{"url", "http://2130706433/"}});
  ASSERT_TRUE(number);
  EXPECT_EQ(*number, kBlocked);
}

TEST(APICaller, TheURLIsCheckedFirstThenTheMethodThenTheAddress) {
  const APICallerSkill tool;
  // The number 5.0 is not text and counts as a missing URL; its method "post" goes unmentioned
  // because the URL is checked first.
  for (const Value::Map& params : {Value::Map{}, Value::Map{{"url", ""}}, Value::Map{{"url", 5.0}, {"method", "post"}}}) {
    const auto got = tool.Execute(bg(), params);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(), "missing 'url' parameter");
  }
  // The address is a blocked one, yet the answer names the method, so the method check comes
  // before the address check. Methods are matched by case: POST below gets past it.
  const auto lower = tool.Execute(bg(), {{"url", "http://127.0.0.1/"}, {"method", "post"}});
  ASSERT_TRUE(lower);
  EXPECT_EQ(*lower, Value(Value::Map{{"success", false}, {"error", "unsupported method: post"}}));
  const auto blocked = tool.Execute(bg(), {{"url", "http://127.0.0.1/"}, {"method", "POST"}});
  ASSERT_TRUE(blocked);
  EXPECT_EQ(*blocked, kBlocked);
}

class APICallerAgainstFake : public ::testing::Test {
 protected:
  APICallerAgainstFake() {
    net.names = {{"api.test", {"127.0.0.1"}}};
    net.openPorts = {server.port()};
  }
  std::string url(std::string_view path) const { return "http://api.test:" + std::to_string(server.port()) + std::string(path); }
  // For calls that must give an answer map: an error value fails the test and yields an empty
  // Value. The message is read only when the expectation fails, so error() is not touched on a
  // good result.
  Value call(Value::Map params) {
    const auto got = APICallerSkill(net.network()).Execute(bg(), params);
    EXPECT_TRUE(got) << got.error().message();
    return got ? *got : Value();
  }

  FakeHttpServer server;
  FakeNetwork net;
};

TEST_F(APICallerAgainstFake, AnyStatusIsASuccessAndJSONBodiesComeBackInValueForm) {
  server.route("GET", "/missing", FakeReply{.status = 404, .body = "no such thing"});
  server.route("GET", "/count", orbilune::testing::jsonReply(200, R"({"count":1000000})"));
  server.route("GET", "/nested", orbilune::testing::jsonReply(200, R"({"b":null,"a":[1,2],"s":"x y"})"));
  server.route("GET", "/text", FakeReply{.headers = {{"x-trace-id", "t1"}, {"x-trace-id", "t2"}}, .body = "plain, text"});

  const Value missing = call({{"url", url("/missing")}});
  EXPECT_EQ(*missing.find("success"), Value(true));
  EXPECT_EQ(*missing.find("status_code"), Value(int64_t{404}));
  EXPECT_EQ(*missing.find("status"), Value("404 Not Found"));
  EXPECT_EQ(*missing.find("body"), Value("no such thing"));

  // The number is decoded as a double, so 1000000 prints as 1e+06.
  EXPECT_EQ(*call({{"url", url("/count")}}).find("body"), Value("map[count:1e+06]"));
  // Keys come out sorted, null prints as <nil> and texts lose their quotes.
  EXPECT_EQ(*call({{"url", url("/nested")}}).find("body"), Value("map[a:[1 2] b:<nil> s:x y]"));

  // An empty method counts as GET, the only route /text has.
  const Value text = call({{"url", url("/text")}, {"method", ""}});
  EXPECT_EQ(*text.find("status"), Value("200 OK"));
  EXPECT_EQ(*text.find("body"), Value("plain, text"));
  EXPECT_EQ(*text.find("body_size"), Value(int64_t{11}));
  // The name comes back in canonical form, and a repeated header keeps its values in order.
  EXPECT_EQ(*text.find("headers")->find("X-Trace-Id"), Value(Value::List{"t1", "t2"}));
}

TEST_F(APICallerAgainstFake, ABodyPastOneMebibyteIsCutAndKeptAsRawText) {
  std::string big = "[";
  while (big.size() < 2 * 1024 * 1024) big += "1234567,";
  // The last number closes the trailing comma, so the full text is valid JSON and only the cut
  // makes it unreadable as such.
  big += "0]";
  server.route("GET", "/big", orbilune::testing::jsonReply(200, big));
  const Value got = call({{"url", url("/big")}});
  // Counts the bytes kept, 1048576, not the 2097155 that were sent.
  EXPECT_EQ(*got.find("body_size"), Value(int64_t{1048576}));
  EXPECT_EQ(*got.find("body"), Value(big.substr(0, 1048576)));
}

TEST_F(APICallerAgainstFake, RequestsCarryTheMethodBodyAndOnlyTextHeaders) {
  server.route("POST", "/echo", FakeReply{.body = "ok"});
  server.route("GET", "/echo", FakeReply{.body = "ok"});
  // A map as JSON decodes it is ignored, texts and all.
  call({{"url", url("/echo")}, {"method", "POST"}, {"body", "{\"q\":1}"},
        {"headers", Value::Map{{"X-Api-Key", "k"}, {"User-Agent", "other"}}}});
  const auto fromServerCode = APICallerSkill(net.network())
                                  .Execute(bg(), {{"url", url("/echo")}}, {{"x-api-key", "k"}, {"user-agent", "Bot/2"}});
  ASSERT_TRUE(fromServerCode);

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].body, "{\"q\":1}");
  // The headers given in params are ignored, so the default agent stands. Those given as Execute's
  // third argument do go out, and replace it in the second request.
  EXPECT_EQ(requests[0].header("User-Agent"), "OrbiLune/1.0");
  EXPECT_EQ(requests[0].header("X-Api-Key"), std::nullopt);
  EXPECT_EQ(requests[1].method, "GET");
  EXPECT_EQ(requests[1].header("User-Agent"), "Bot/2");
  EXPECT_EQ(requests[1].header("X-Api-Key"), "k");
}

// The first hop passes; the redirect to another loopback port is checked
// as its own target and refused, and the second server hears nothing.
TEST_F(APICallerAgainstFake, EveryRedirectHopIsCheckedAgain) {
  // Its port is never added to openPorts, so the network treats it as closed.
  FakeHttpServer inside;
  inside.route("GET", "/secret", FakeReply{.body = "secret"});
  net.names["inside.test"] = {"127.0.0.1"};
  server.route("GET", "/hop", FakeReply{.status = 302, .headers = {{"Location", "/final"}}});
  server.route("GET", "/final", FakeReply{.body = "arrived"});
  server.route("GET", "/escape",
               FakeReply{.status = 302,
                         .headers = {{"Location", "http://inside.test:" + std::to_string(inside.port()) + "/secret"}}});
  server.route("GET", "/literal", FakeReply{.status = 302, .headers = {{"Location", inside.baseUrl() + "/secret"}}});

  EXPECT_EQ(*call({{"url", url("/hop")}}).find("body"), Value("arrived"));
  EXPECT_EQ(call({{"url", url("/escape")}}), kBlocked);
  EXPECT_EQ(net.checks.back(), "127.0.0.1:" + std::to_string(inside.port()));
  EXPECT_EQ(call({{"url", url("/literal")}}), kBlocked);
  EXPECT_TRUE(inside.requests().empty());
}

TEST_F(APICallerAgainstFake, TransportFailuresAreRequestFailed) {
  const orbilune::testing::DeadEndPort deadEnd;
  const uint16_t closed = deadEnd.port();
  // Listed as open so that the address check passes and the failure comes from the connection;
  // otherwise the answer would be kBlocked.
  net.openPorts.push_back(closed);
  const Value refused = call({{"url", "http://api.test:" + std::to_string(closed) + "/"}});
  EXPECT_EQ(*refused.find("success"), Value(false));
  EXPECT_TRUE(refused.find("error")->getString()->starts_with("request failed: ")) << formatV(refused);

  // libcurl speaks these too; the client allows only http and https.
  for (std::string target : {"ftp://files.test/x", "dict://files.test:2628/d:x", "gopher://files.test/"}) {
    const Value other = call({{"url", target}});
    EXPECT_EQ(*other.find("success"), Value(false)) << target;
    EXPECT_TRUE(other.find("error")->getString()->starts_with("request failed: ")) << formatV(other);
  }

  // A failed lookup is not a refusal: resolve's own text comes back behind the prefix.
  const Value unknown = call({{"url", "http://nowhere.test/"}});
  EXPECT_EQ(unknown, Value(Value::Map{{"success", false}, {"error", "request failed: lookup nowhere.test: no such host"}}));
}

// Each part between hyphens gets one capital and the rest in lower case; a name with a space is no
// valid header name and stays as it is.
TEST(APICaller, HeaderNamesAreCanonical) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"content-type", "Content-Type"}, {"X-API-KEY", "X-Api-Key"}, {"etag", "Etag"},
      {"www-authenticate", "Www-Authenticate"}, {"bad header", "bad header"}, {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(canonicalHeaderKey(in), want) << in;
}

}  // namespace
}  // namespace orbilune::service::skill::tools
