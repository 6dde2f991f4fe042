#include "pkg/platform/httpclient/outbound_policy.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <map>
#include <string>
#include <vector>

#include "pkg/platform/httpclient/client.h"
#include "tests/harness/fake_http_server.h"

namespace orbilune::platform::httpclient {
namespace {

using orbilune::testing::FakeHttpServer;
using orbilune::testing::FakeReply;
using orbilune::testing::jsonReply;

FakeReply redirectTo(std::string location, int status = 302) {
  return FakeReply{.status = status, .headers = {{"Location", std::move(location)}}, .body = "redirect body"};
}

// Made-up names for the policy's resolver; every lookup is counted.
struct Names {
  std::map<std::string, std::vector<std::string>> table;
  std::vector<std::string> asked;
  OutboundPolicy policy() {
    OutboundPolicy p;
    p.resolve = [this](std::string_view host) -> Result<std::vector<std::string>> {
      asked.emplace_back(host);
      const auto it = table.find(std::string(host));
      if (it == table.end()) return fail("lookup " + std::string(host) + ": no such host");
      return it->second;
    };
    return p;
  }
};

bool refused(const Result<Response>& r) { return !r && as<BlockedAddress>(r.error()) != nullptr; }

TEST(OutboundPolicy, URLHostsAndAddressRanges) {
  struct Case {
    std::string_view url;
    bool refused;
  };
  const Case cases[] = {
      {"http://127.0.0.1/", true},
      {"http://127.255.0.9:8080/x", true},
      {"http://10.1.2.3/", true},
      {"https://172.31.0.1/", true},
      {"http://172.32.0.1/", false},
      {"http://172.15.255.255/", false},
      {"http://192.168.1.1/", true},
      {"http://[::1]/", true},
      {"http://[::1]:9000/", true},
      {"http://[fd00::1]/", true},
      {"http://[fe80::1]/", true},
      {"http://[::]/", true},
      {"http://[::ffff:10.0.0.1]/", true},
      {"http://0.0.0.0:8080/", true},
      {"http://169.254.169.254/latest/meta-data/", true},
      {"http://100.100.100.200/", true},
      {"http://[2001:db8::1]/", true},  // documentation: never globally reachable
      {"http://[2606:4700::1111]/", false},
      {"http://93.184.216.34/", false},
      {"http://LOCALHOST/", true},
      {"http://localhost./", true},
      {"http://Localhost.LocalDomain:80/", true},
      {"http://localhost.example/", false},
      {"http://example.com/", false},
      {"http://0x5db8d822/", false},  // 93.184.216.34 in hex
      {"example.com", true},          // a bare domain has no host
      {"example.com/path", true},
      {"http:///nohost", true},
      {"file:///etc/passwd", true},
      {"http://exa mple.com/", true},  // does not parse
  };
  for (const Case& c : cases) EXPECT_EQ(isPrivateURL(c.url), c.refused) << c.url;
  EXPECT_FALSE(isPrivateIP("not an address"));
  EXPECT_TRUE(isPrivateIP("::ffff:127.0.0.1"));
  EXPECT_TRUE(isPrivateIP("2130706433"));
  EXPECT_FALSE(isPublicAddress("not an address", 80));
  EXPECT_TRUE(isPublicAddress("93.184.216.34", 80));

  EXPECT_EQ(originOf("HTTP://Example.COM/x?y"), "http://example.com:80");
  EXPECT_EQ(originOf("https://[::1]/"), "https://[::1]:443");
  EXPECT_EQ(originOf("http://127.0.0.1:8080"), "http://127.0.0.1:8080");
  EXPECT_EQ(originOf("ftp://example.com/"), "");
  EXPECT_EQ(originOf("/relative"), "");
}

// One row for each range of the address table: a block the special-purpose
// registries mark not globally reachable, a reachable block inside one, and
// the translation prefixes with a private and a public address inside.
TEST(OutboundPolicy, TheAddressTableFollowsTheSpecialPurposeRegistries) {
  struct Case {
    std::string_view ip;
    bool blocked;
  };
  const Case cases[] = {
      {"0.1.2.3", true},          // "this network"
      {"10.255.0.1", true},       // private use
      {"100.64.0.1", true},       // shared address space
      {"100.128.0.1", false},     // just past it
      {"127.0.0.2", true},        // loopback
      {"169.254.0.1", true},      // link local
      {"172.16.5.5", true},       // private use
      {"192.0.0.1", true},        // IETF protocol assignments
      {"192.0.0.8", true},        // dummy address
      {"192.0.0.9", false},       // PCP anycast: reachable
      {"192.0.0.10", false},      // TURN anycast: reachable
      {"192.0.0.170", true},      // NAT64 discovery
      {"192.0.2.1", true},        // TEST-NET-1
      {"192.31.196.1", false},    // AS112: reachable
      {"192.52.193.1", false},    // AMT: reachable
      {"192.88.99.1", true},      // the deprecated 6to4 relay anycast
      {"192.168.1.1", true},      // private use
      {"192.175.48.1", false},    // AS112 delegation: reachable
      {"198.18.0.1", true},       // benchmarking
      {"198.19.255.255", true},
      {"198.20.0.1", false},
      {"198.51.100.7", true},     // TEST-NET-2
      {"203.0.113.9", true},      // TEST-NET-3
      {"224.0.0.1", true},        // multicast
      {"240.0.0.1", true},        // reserved
      {"255.255.255.255", true},  // limited broadcast
      {"8.8.8.8", false},
      {"::", true},
      {"::1", true},
      {"::10.0.0.1", true},               // IPv4-compatible
      {"::ffff:192.168.0.1", true},       // IPv4-mapped, private inside
      {"::ffff:8.8.8.8", false},          // IPv4-mapped, public inside
      {"64:ff9b::10.0.0.1", true},        // NAT64 well-known prefix, private inside
      {"64:ff9b::7f00:1", true},
      {"64:ff9b::8.8.8.8", false},        // public inside
      {"64:ff9b:1::a00:1", true},         // local NAT64, private inside
      {"64:ff9b:1::808:808", true},       // read as a /48 prefix it holds 0.0.0.0
      {"64:ff9b:1:808:8:808:808:808", false},  // 8.8.8.8 wherever the site puts it
      {"100::1", true},                   // discard only
      {"100:0:0:1::1", true},             // dummy prefix
      {"100:0:0:2::1", true},             // outside the global unicast 2000::/3
      {"4000::1", true},
      {"2001::1", true},                  // TEREDO
      {"2001:2::1", true},                // benchmarking
      {"2001:10::1", true},               // ORCHID
      {"2001:1::1", false},               // PCP anycast: reachable
      {"2001:1::4", true},
      {"2001:3::1", false},               // AMT: reachable
      {"2001:4:112::1", false},           // AS112-v6: reachable
      {"2001:20::1", false},              // ORCHIDv2: reachable
      {"2001:30::1", false},              // drone remote ID: reachable
      {"2001:200::1", false},             // past the IETF block
      {"2001:db8:1::1", true},            // documentation
      {"3fff:abc::1", true},              // documentation
      {"5f00::1", true},                  // segment routing SIDs
      {"2002:c0a8:0101::1", true},        // 6to4 of 192.168.1.1
      {"2002:7f00:1::", true},            // 6to4 of 127.0.0.1
      {"2002:0808:0808::1", false},       // 6to4 of 8.8.8.8
      {"fc00::1", true},
      {"fdff::1", true},
      {"fe80::1", true},
      {"febf::1", true},
      {"fec0::1", true},                  // site local
      {"ff02::1", true},                  // multicast
      {"2606:4700::1111", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isPrivateIP(c.ip), c.blocked) << c.ip;
    EXPECT_EQ(isPublicAddress(c.ip, 443), !c.blocked) << c.ip;
    const bool v6 = c.ip.find(':') != std::string_view::npos;
    const std::string url = v6 ? "http://[" + std::string(c.ip) + "]/" : "http://" + std::string(c.ip) + "/";
    EXPECT_EQ(isPrivateURL(url), c.blocked) << url;
  }
}

// Every spelling of a local, private, link-local, shared or multicast
// address is refused before a connection: the canary on loopback hears
// nothing, and the refusal is the same typed error for all of them.
TEST(OutboundPolicy, AddressSpellingsAreRefusedBeforeAnyConnection) {
  FakeHttpServer canary;
  canary.routePrefix("*", "/", jsonReply(200, "canary"));
  const std::string port = std::to_string(canary.port());
  Names names;
  names.table = {{"loopback.test", {"127.0.0.1"}}, {"mixed.test", {"93.184.216.34", "127.0.0.1"}}};
  const Client client(Options{.outbound = names.policy()});

  const std::string spellings[] = {
      "http://2130706433:" + port + "/",            // decimal
      "http://0x7f000001:" + port + "/",            // hex
      "http://0x7f.0.0.1:" + port + "/",            // hex part
      "http://0177.0.0.1:" + port + "/",            // octal
      "http://127.1:" + port + "/",                 // short dotted
      "http://127.0.0.1:" + port + "/",
      "http://0.0.0.0:" + port + "/",
      "http://0:" + port + "/",
      "http://[::ffff:127.0.0.1]:" + port + "/",    // IPv4-mapped IPv6
      "http://[::ffff:7f00:1]:" + port + "/",
      "http://[::1]:" + port + "/",
      "http://[::127.0.0.1]:" + port + "/",         // IPv4-compatible
      "http://localhost:" + port + "/",
      "http://LocalHost.:" + port + "/",
      "http://loopback.test:" + port + "/",         // a name resolving to loopback
      "http://mixed.test:" + port + "/",            // one public address is not enough
      "http://169.254.169.254/latest/meta-data/",   // link-local
      "http://[fe80::1]/",
      "http://100.64.0.1/",                         // shared address space
      "http://100.127.255.254/",
      "http://224.0.0.1/",                          // multicast
      "http://239.255.255.250:1900/",
      "http://[ff02::1]/",
      "http://255.255.255.255/",                    // broadcast
      "http://10.0.0.1/",
      "http://172.16.0.1/",
      "http://192.168.0.1/",
      "http://[fd12::1]/",
  };
  for (const std::string& url : spellings) {
    EXPECT_TRUE(refused(client.send(Context::Background(), {"GET", url, {}, ""}))) << url;
  }
  EXPECT_TRUE(canary.requests().empty());
  EXPECT_EQ(names.asked, (std::vector<std::string>{"loopback.test", "mixed.test"}));

  // Public addresses pass; a name is pinned to the address that was checked.
  for (std::string_view url : {"http://93.184.216.34/", "http://[2606:4700::1111]/", "http://172.32.0.1/"}) {
    const auto a = admitURL(OutboundPolicy{}, url);
    ASSERT_TRUE(a) << url << ": " << a.error().message();
    EXPECT_FALSE(a->trusted);
    EXPECT_FALSE(a->pin) << url;
  }
  names.table["public.test"] = {"93.184.216.34", "2606:4700::1111"};
  const auto pinned = admitURL(names.policy(), "https://public.test/x");
  ASSERT_TRUE(pinned);
  ASSERT_TRUE(pinned->pin);
  EXPECT_EQ(pinned->pin->host, "public.test");
  EXPECT_EQ(pinned->pin->port, 443);
  EXPECT_EQ(pinned->pin->address, "93.184.216.34");
  const auto unknown = admitURL(names.policy(), "http://nowhere.test/");
  ASSERT_FALSE(unknown);
  ASSERT_NE(as<LookupFailed>(unknown.error()), nullptr);
  EXPECT_EQ(as<LookupFailed>(unknown.error())->message, "lookup nowhere.test: no such host");
}

// The configured origin on loopback is reached, and so is a redirect within
// it; a redirect to anything else is checked as if it were the first URL,
// the same address under another port, scheme or name included.
TEST(OutboundPolicy, OnlyTheExactTrustedOriginSkipsTheChecks) {
  FakeHttpServer configured;
  FakeHttpServer canary;
  canary.routePrefix("*", "/", jsonReply(200, "canary secret"));
  const std::string port = std::to_string(configured.port());
  configured.route("GET", "/ok", jsonReply(200, "fine"));
  configured.route("GET", "/within", redirectTo("/ok"));
  configured.route("GET", "/absolute", redirectTo(configured.baseUrl() + "/ok"));
  configured.route("GET", "/other-port", redirectTo(canary.baseUrl() + "/x"));
  configured.route("GET", "/other-name", redirectTo("http://localhost:" + port + "/ok"));
  configured.route("GET", "/other-scheme", redirectTo("https://127.0.0.1:" + port + "/ok"));
  configured.route("GET", "/mapped", redirectTo("http://[::ffff:127.0.0.1]:" + std::to_string(canary.port()) + "/"));
  configured.route("GET", "/ftp", redirectTo("ftp://93.184.216.34/x"));

  OutboundPolicy policy;
  policy.trust(configured.baseUrl() + "/v1");
  const Client client(Options{.outbound = policy});
  for (std::string_view path : {"/ok", "/within", "/absolute"}) {
    auto res = client.send(Context::Background(), {"GET", configured.baseUrl() + std::string(path), {}, ""});
    ASSERT_TRUE(res) << path << ": " << res.error().message();
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, "fine");
  }
  for (std::string_view path : {"/other-port", "/other-name", "/other-scheme", "/mapped"}) {
    const std::string url = configured.baseUrl() + std::string(path);
    auto res = client.send(Context::Background(), {"GET", url, {}, ""});
    ASSERT_TRUE(refused(res)) << path;
    EXPECT_EQ(res.error().message(), "Get \"" + url + "\": access to private/local networks is blocked");
  }
  auto ftp = client.send(Context::Background(), {"GET", configured.baseUrl() + "/ftp", {}, ""});
  ASSERT_FALSE(ftp);
  EXPECT_NE(ftp.error().message().find("unsupported protocol scheme \"ftp\""), std::string::npos);
  EXPECT_TRUE(canary.requests().empty());

  // Without following, the redirect itself is the answer.
  Options once{.followRedirects = false, .outbound = policy};
  auto raw = Client(once).send(Context::Background(), {"GET", configured.baseUrl() + "/other-port", {}, ""});
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->status, 302);
  EXPECT_EQ(raw->body, "redirect body");
}

TEST(OutboundPolicy, HopsAreLimitedAndChangeTheRequestAsBrowsersDo) {
  FakeHttpServer a;
  FakeHttpServer b;
  a.route("GET", "/loop", redirectTo("/loop"));
  a.route("POST", "/see-other", redirectTo("/target", 303));
  a.route("PUT", "/found", redirectTo("/target", 302));
  a.route("POST", "/temporary", redirectTo("/target", 307));
  a.route("*", "/target", jsonReply(200, "target"));
  a.route("GET", "/elsewhere", redirectTo(b.baseUrl() + "/target"));
  b.route("GET", "/target", jsonReply(200, "b"));
  OutboundPolicy policy;
  policy.trust(a.baseUrl()).trust(b.baseUrl());
  const Client client(Options{.outbound = policy});

  auto loop = client.send(Context::Background(), {"GET", a.baseUrl() + "/loop", {}, ""});
  ASSERT_FALSE(loop);
  EXPECT_EQ(loop.error().message(), "Get \"" + a.baseUrl() + "/loop\": stopped after 10 redirects");
  EXPECT_EQ(a.requests().size(), 11u);

  const Headers sent = {{"Authorization", "Bearer k"}, {"Content-Type", "application/json"}};
  for (const auto& [method, path] : std::vector<std::pair<std::string, std::string>>{
           {"POST", "/see-other"}, {"PUT", "/found"}, {"POST", "/temporary"}}) {
    auto res = client.send(Context::Background(), {method, a.baseUrl() + path, sent, R"({"x":1})"});
    ASSERT_TRUE(res) << path << ": " << res.error().message();
    EXPECT_EQ(res->body, "target");
  }
  const auto seen = a.requests();
  ASSERT_EQ(seen.size(), 17u);
  EXPECT_EQ(seen[12].method, "GET");  // after the 303
  EXPECT_EQ(seen[12].body, "");
  EXPECT_EQ(seen[12].header("Content-Type"), std::nullopt);
  EXPECT_EQ(seen[14].method, "GET");  // a PUT after a 302
  EXPECT_EQ(seen[16].method, "POST");  // a 307 keeps method and body
  EXPECT_EQ(seen[16].body, R"({"x":1})");
  EXPECT_EQ(seen[16].header("Authorization"), "Bearer k");  // the same origin

  auto elsewhere = client.send(Context::Background(), {"GET", a.baseUrl() + "/elsewhere", sent, ""});
  ASSERT_TRUE(elsewhere);
  EXPECT_EQ(elsewhere->body, "b");
  ASSERT_EQ(b.requests().size(), 1u);
  EXPECT_EQ(b.requests()[0].header("Authorization"), std::nullopt);
}

// A stream sees only the final answer's body, never a redirect's.
TEST(OutboundPolicy, AStreamGetsOnlyTheFinalBody) {
  FakeHttpServer server;
  server.route("GET", "/hop", redirectTo("/final"));
  server.route("GET", "/final", jsonReply(200, "final"));
  Names names;
  names.table = {{"api.test", {"127.0.0.1"}}};
  OutboundPolicy policy = names.policy();
  // The made-up name reaches the fake only through the pin.
  policy.allow = [&](std::string_view ip, uint16_t port) { return ip == "127.0.0.1" && port == server.port(); };
  std::string body;
  auto res = Client(Options{.outbound = policy})
                 .stream(Context::Background(), {"GET", "http://api.test:" + std::to_string(server.port()) + "/hop", {}, ""},
                         [&](const Response&, std::string_view chunk) {
                           body.append(chunk);
                           return Result<void>{};
                         });
  ASSERT_TRUE(res) << res.error().message();
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(body, "final");
  EXPECT_EQ(names.asked, (std::vector<std::string>{"api.test", "api.test"}));
}

// An operator's list names a host on any port, or on the one port an entry
// gives; an entry that does not read so matches nothing.
TEST(OutboundPolicy, ListedHostsMatchOnAnyPortOrOnlyOnThePortTheyName) {
  struct Case {
    std::vector<std::string> hosts;
    std::string_view url;
    bool listed;
  };
  const Case cases[] = {
      {{"127.0.0.1"}, "http://127.0.0.1:9/x", true},
      {{" LocalHost "}, "https://localhost/", true},
      {{"ollama.lan:11434"}, "http://ollama.lan:11434/v1", true},
      {{"ollama.lan:11434"}, "http://OLLAMA.lan:11435/v1", false},
      {{"ollama.lan:80"}, "http://ollama.lan/v1", true},  // the scheme's port
      {{"ollama.lan:443"}, "http://ollama.lan/v1", false},
      {{"[::1]"}, "http://[::1]:9/", true},
      {{"::1"}, "http://[::1]:9/", true},
      {{"0:0:0:0:0:0:0:1"}, "http://[::1]:9/", true},  // compared in the canonical form
      {{"[::1]:9"}, "http://[::1]:9/", true},
      {{"[::1]:9"}, "http://[::1]:10/", false},
      {{"10.0.0.5:8080"}, "http://10.0.0.5:8080/", true},
      {{"10.0.0.5:8080"}, "http://10.0.0.5:8081/", false},
      {{"10.0.0.5:8080", "10.0.0.5:8081"}, "http://10.0.0.5:8081/", true},
      {{"h.lan:"}, "http://h.lan/", false},
      {{"h.lan:0"}, "http://h.lan:0/", false},
      {{"h.lan:65536"}, "http://h.lan/", false},
      {{"h.lan:8o"}, "http://h.lan/", false},
      {{"[::1"}, "http://[::1]/", false},
      {{"[::1]x"}, "http://[::1]/", false},
      {{":80"}, "http://h.lan/", false},
      {{"h.lan"}, "ftp://h.lan/", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isListedHost(c.hosts, c.url), c.listed) << c.hosts.front() << " " << c.url;
  }
}

// The server's listener is reached at any address of this machine on its
// port: loopback and "this host" in every family and spelling, each
// interface's address and the listener's own host; nothing on other ports
// unless the port is one the system picked.
TEST(OutboundPolicy, TheListenersPortIsReachedAtEveryAddressOfThisMachine) {
  const Listener loopback{.host = "127.0.0.1", .port = 8080};
  struct Case {
    std::string_view ip;
    uint16_t port;
    bool reaches;
  };
  const Case cases[] = {
      {"127.0.0.1", 8080, true},        {"127.0.0.2", 8080, true},      {"127.255.255.254", 8080, true},
      {"0.0.0.0", 8080, true},          {"0.1.2.3", 8080, true},        {"::1", 8080, true},
      {"::", 8080, true},               {"::ffff:127.0.0.1", 8080, true}, {"::ffff:0.0.0.0", 8080, true},
      {"::127.0.0.1", 8080, true},      {"2130706433", 8080, true},     {"127.0.0.1", 8081, false},
      {"::1", 80, false},               {"198.51.100.7", 8080, false},  {"2001:db8::1", 8080, false},
      {"not an address", 8080, false},
  };
  for (const Case& c : cases) EXPECT_EQ(reachesListener(loopback, c.ip, c.port), c.reaches) << c.ip << ":" << c.port;

  ifaddrs* list = nullptr;
  ASSERT_EQ(::getifaddrs(&list), 0);
  for (const ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr || (i->ifa_addr->sa_family != AF_INET && i->ifa_addr->sa_family != AF_INET6)) continue;
    char ip[INET6_ADDRSTRLEN] = {};
    const void* at = i->ifa_addr->sa_family == AF_INET
                         ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr)
                         : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(i->ifa_addr)->sin6_addr);
    ::inet_ntop(i->ifa_addr->sa_family, at, ip, sizeof ip);
    EXPECT_TRUE(reachesListener(loopback, ip, 8080)) << i->ifa_name << " " << ip;
  }
  ::freeifaddrs(list);

  EXPECT_TRUE(reachesListener({.host = "198.51.100.7", .port = 8080}, "198.51.100.7", 8080));
  EXPECT_TRUE(reachesListener({.host = "[2001:db8::1]", .port = 8080}, "2001:db8::1", 8080));
  EXPECT_TRUE(reachesListener({.host = "0.0.0.0", .port = 0}, "127.0.0.1", 1));
  EXPECT_FALSE(reachesListener({.host = "0.0.0.0", .port = 0}, "198.51.100.7", 1));
}

// What policy.refuse names is never connected to, trusted origins included:
// a trusted address literal is refused before any connection, a trusted
// name at the socket, whatever it resolves to; another trusted port is reached.
TEST(OutboundPolicy, ARefusedAddressIsNotReachedThroughATrustedOrigin) {
  FakeHttpServer own;
  own.routePrefix("*", "/", jsonReply(200, "the server itself"));
  FakeHttpServer model;
  model.routePrefix("*", "/", jsonReply(200, "the model"));
  const std::string port = std::to_string(own.port());
  OutboundPolicy policy;
  for (const std::string host : {"127.0.0.1", "localhost", "[::ffff:127.0.0.1]", "0.0.0.0"}) {
    policy.trust("http://" + host + ":" + port);
  }
  policy.trust(model.baseUrl());
  policy.refuse = [p = own.port()](std::string_view ip, uint16_t at) {
    return reachesListener({.host = "127.0.0.1", .port = p}, ip, at);
  };
  const Client client(Options{.outbound = policy});
  for (const std::string host : {"127.0.0.1", "localhost", "[::ffff:127.0.0.1]", "0.0.0.0"}) {
    const std::string url = "http://" + host + ":" + port + "/v1";
    auto res = client.send(Context::Background(), {"POST", url, {}, "{}"});
    ASSERT_TRUE(refused(res)) << url;
    EXPECT_EQ(res.error().message(), "Post \"" + url + "\": access to private/local networks is blocked");
  }
  EXPECT_TRUE(own.requests().empty());
  auto reached = client.send(Context::Background(), {"POST", model.baseUrl() + "/v1", {}, "{}"});
  ASSERT_TRUE(reached) << reached.error().message();
  EXPECT_EQ(reached->body, "the model");
}

}  // namespace
}  // namespace orbilune::platform::httpclient
