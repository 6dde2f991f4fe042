/*
 * Pins how hosts, origins and peer addresses are read and judged. The loopback checks take a Host
 * header, an Origin or a configured listen address, and differ in the spellings they allow. The
 * readers that cut a host out of a longer text judge nothing and report no error on malformed
 * input. admitsOrigin joins the loopback rule with a configured list. The tables hold many
 * rejected spellings beside the accepted ones, so a parser that grows more lenient fails here.
 */
#include "pkg/platform/host.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orbilune::platform {
namespace {

// The one loopback test, as a Host header and inside an Origin: each form
// with and without a port.
TEST(IsLoopbackHost, HostAndOriginForms) {
  struct Case {
    const char* host;
    bool loopback;
  };
  const Case cases[] = {
      {"localhost", true},
      {"LOCALHOST", true},
      {"localhost.", true},
      {"127.0.0.1", true},
      {"127.0.0.2", true},
      {"127.255.255.254", true},
      {"[::1]", true},
      {"[0:0:0:0:0:0:0:1]", true},
      {"[::ffff:127.0.0.1]", true},
      {"[::ffff:127.9.8.7]", true},
      {"localhost..", false},
      {".localhost", false},
      {"localhost.evil.example", false},
      {"evil.example", false},
      {"128.0.0.1", false},
      {"0.0.0.0", false},
      {"127.1", false},
      {"0x7f.0.0.1", false},
      {"::1", false},
      {"[::2]", false},
      {"[::]", false},
      {"[::ffff:10.0.0.1]", false},
      {"[127.0.0.1]", false},
      {"[::1]evil.com", false},
      {"localhost:evil.com", false},
      {"", false},
  };
  for (const Case& c : cases) {
    const std::string host = c.host;
    for (const std::string& form : {host, host + ":8080"}) {
      EXPECT_EQ(isLoopbackHost(form), c.loopback) << "Host: " << form;
      EXPECT_EQ(isLoopbackOrigin("http://" + form), c.loopback) << "Origin: http://" << form;
      EXPECT_EQ(isLoopbackOrigin("HTTPS://" + form), c.loopback) << "Origin: HTTPS://" << form;
    }
  }
  // An origin is a scheme, a host and an optional port, so a path, a closing slash or an empty
  // port spoils even a loopback one. Where evil.example appears, localhost is merely the fragment
  // or the user name. 99999 is above the highest port, 65535.
  for (const char* origin : {"http://localhost/", "http://localhost:80/path", "http://localhost:", "ftp://localhost",
                             "localhost", "null", "http://evil.example#localhost", "http://localhost@evil.example",
                             "http://", "http://localhost:99999"}) {
    EXPECT_FALSE(isLoopbackOrigin(origin)) << origin;
  }
}

TEST(IsLoopbackOrigin, ExactlyTheLocalHosts) {
  const std::pair<const char*, bool> cases[] = {
      {"http://localhost", true},         {"https://localhost:5173", true},
      {"http://127.0.0.1:8080", true},    {"http://[::1]:3000", true},
      {"HTTP://LocalHost", true},         {"http://localhost.evil.example", false},
      {"http://localhost:80/path", false}, {"http://localhost:", false},
      {"http://127.0.0.2", true},        {"http://evil.example#localhost", false},
      {"ftp://localhost", false},         {"null", false},
      {"localhost", false},
  };
  for (const auto& [origin, loopback] : cases) EXPECT_EQ(isLoopbackOrigin(origin), loopback) << origin;
}

TEST(IsHostPort, Table) {
  struct Case {
    const char* value;
    bool valid;
  };
  // This judges the form alone, not where the host points. A colon must be followed by digits, and
  // text without brackets may hold just one colon, so a:1:2 fails. Brackets must hold an IPv6
  // address. A name with non-ASCII bytes fails, while its xn-- spelling passes.
  const Case cases[] = {
      {"example.com", true},  {"example.com:8080", true}, {"127.0.0.1:1", true},   {"[::1]", true},
      {"[::1]:80", true},     {"a_b-c~d.e", true},        {"xn--bcher-kva.example", true},
      {"", false},            {":80", false},             {"example.com:", false}, {"example.com:8o", false},
      {"a:1:2", false},       {"[::1]evil.com", false},   {"[::1]:", false},       {"[::1", false},
      {"[evil.com]", false},  {"[]", false},              {"localhost:evil.com", false},
      {"a b", false},         {"a/b", false},             {"a@b", false},          {"caf\xc3\xa9", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isHostPort(c.value), c.valid) << c.value;
}

// server.host as configured; bare IPv6 addresses are allowed there.
TEST(IsLoopbackListenHost, Table) {
  struct Case {
    const char* host;
    bool want;
  };
  // A bare ::1 passes here but not in isLoopbackHost. Ports are checked too: 65535 passes, while
  // 99999, 80x and an empty port fail although the address is loopback. 0177.0.0.1 is refused,
  // although a parser that takes a leading zero as octal would read 127.
  const Case cases[] = {
      {"localhost", true},
      {"LocalHost:8080", true},
      {"127.0.0.1", true},
      {"127.0.0.1:65535", true},
      {"127.255.3.4:80", true},
      {"::1", true},
      {"[::1]", true},
      {"[::1]:8080", true},
      {"[0:0:0:0:0:0:0:1]:1", true},
      {"", false},
      {"localhost.", true},
      {"localhost.evil.example", false},
      {"evil.example:8080", false},
      {"127.0.0.1.evil.example", false},
      {"128.0.0.1", false},
      {"0.0.0.0", false},
      {"127.1", false},
      {"0177.0.0.1", false},
      {"127.0.0.1:", false},
      {"127.0.0.1:99999", false},
      {"127.0.0.1:80x", false},
      {"localhost:80:80", false},
      {"[::1", false},
      {"[::1]x", false},
      {"[::1]:", false},
      {"[::2]", false},
      {"::2", false},
      {"[127.0.0.1]", false},
      {"::ffff:8.8.8.8", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isLoopbackListenHost(c.host), c.want) << c.host;
}

// The two host readers side by side: a Host header keeps an IPv6 address
// whole, a URL stops at the first ':', '/', '?' or '#'.
TEST(HostOf, HostPortAndUrlForms) {
  struct Case {
    const char* text;
    const char* hostPort;
    const char* url;
  };
  // A reader given the wrong kind of text returns a piece of it and no error: hostOfHostPort makes
  // "https" of a URL, and hostOfUrl makes "[" of a bracketed address. The caller has to pick the
  // one that fits. An unclosed "[::1" comes back whole from hostOfHostPort.
  const Case cases[] = {
      {"example.com", "example.com", "example.com"},
      {"example.com:8080", "example.com", "example.com"},
      {"[::1]", "[::1]", "["},
      {"[::1]:8080", "[::1]", "["},
      {"[::1", "[::1", "["},
      {"https://gateway.example.com/v1", "https", "gateway.example.com"},
      {"http://gateway.example.com:8443/v1?x=1", "http", "gateway.example.com"},
      {"http://host?x=1", "http", "host"},
      {"http://host#frag", "http", "host"},
      {"http://", "http", ""},
      {"host/path", "host/path", "host"},
      {":8080", "", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hostOfHostPort(c.text), c.hostPort) << c.text;
    EXPECT_EQ(hostOfUrl(c.text), c.url) << c.text;
  }
}

// The authority ends at the path, query or fragment, and user info before
// the last '@' is no part of it.
TEST(HostOf, AuthorityOfAUrl) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://u@h:1/x", "h:1"},
      {"http://localhost@evil.test/", "evil.test"},
      {"http://a@b@c/", "c"},
      {"https://[::1]:8080/p", "[::1]:8080"},
      {"http://host?x=1", "host"},
      {"http://host#frag", "host"},
      {"http://", ""},
      {"host/path", ""},
  };
  for (const auto& [url, authority] : cases) EXPECT_EQ(authorityOfUrl(url), authority) << url;
}

// Only a whole bracketed literal loses its brackets.
TEST(HostOf, UnbracketedHost) {
  const std::pair<const char*, const char*> cases[] = {
      {"[::1]", "::1"}, {"[]", ""}, {"[::1", "[::1"}, {"::1]", "::1]"}, {"example.com", "example.com"}, {"", ""},
  };
  for (const auto& [host, bare] : cases) EXPECT_EQ(unbracketedHost(host), bare) << host;
}

// IPv4 by address, IPv6 by its /64 in one spelling, a mapped address as its
// IPv4 one; what is no address stays as it is.
TEST(PeerNetwork, Table) {
  const std::pair<const char*, const char*> cases[] = {
      {"203.0.113.9", "203.0.113.9"},
      {"127.0.0.1", "127.0.0.1"},
      {"::ffff:203.0.113.9", "203.0.113.9"},
      {"[::ffff:203.0.113.9]", "203.0.113.9"},
      {"2001:db8:1:2::5", "2001:db8:1:2::/64"},
      {"2001:0DB8:0001:0002:ffff:ffff:ffff:ffff", "2001:db8:1:2::/64"},
      {"[2001:db8:1:2::7]", "2001:db8:1:2::/64"},
      {"2001:db8:1:3::5", "2001:db8:1:3::/64"},
      {"::1", "::/64"},
      {"fe80::1", "fe80::/64"},
      {"peer-a", "peer-a"},
      {"", ""},
  };
  for (const auto& [address, network] : cases) EXPECT_EQ(peerNetwork(address), network) << address;
}

// No Origin passes; one that is present passes as a loopback origin, listed
// byte for byte, or under "*".
TEST(AdmitsOrigin, Table) {
  const std::vector<std::string> none;
  const std::vector<std::string> app = {"http://app.local"};
  const std::vector<std::string> any = {"*"};
  struct Case {
    // A reference, so the lists declared above must outlive the table.
    const std::vector<std::string>& allowed;
    std::optional<std::string> origin;
    bool admitted;
  };
  const Case cases[] = {
      {none, std::nullopt, true},       {none, "http://localhost.", true},   {none, "HTTP://LOCALHOST", true},
      {none, "http://127.0.0.2", true}, {none, "http://[::ffff:127.0.0.1]", true},
      {none, "", false},                {none, "null", false},                {none, "https://evil.example", false},
      {app, "http://app.local", true},  {app, "http://APP.local", false},     {app, "http://app.local/", false},
      {app, "http://[::1]:3000", true}, {any, "https://evil.example", true},  {any, "", true},
  };
  for (const Case& c : cases) {
    // The view points into the string held by c, which lives through the call. An absent origin is
    // passed on as nullopt, because an empty string in its place would turn the first row from
    // admitted to refused.
    const auto origin = c.origin ? std::optional<std::string_view>(*c.origin) : std::nullopt;
    EXPECT_EQ(admitsOrigin(origin, c.allowed), c.admitted) << c.origin.value_or("(none)") << " " << c.allowed.size();
  }
}

}  // namespace
}  // namespace orbilune::platform
