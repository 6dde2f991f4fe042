#pragma once
// Where a request may go when an outside party chose its address or can
// answer with a redirect: public addresses only. A URL is checked before
// anything is sent (its host as written, then every address its name
// resolves to), the connection is pinned to the checked address, and every
// redirect hop is checked the same way. Origins the server's configuration
// names stay reachable whatever their address (a test fake or a local
// mirror on loopback), but only that exact scheme, host and port.
//
// Clients use it through Options::outbound (client.h).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/platform/error.h"

namespace orbilune::platform::httpclient {

// Connections to host:port go to address instead of what DNS says.
struct ResolveEntry {
  std::string host;
  uint16_t port = 0;
  std::string address;
};

// The policy of a client (Options::outbound); the rules are below.
struct OutboundPolicy {
  // Origins (originOf) reached whatever their addresses: the ones the
  // server's own configuration names for this client.
  std::vector<std::string> trustedOrigins;
  // Every address of a host name; default: the system's resolver.
  std::function<Result<std::vector<std::string>>(std::string_view host)> resolve;
  // Whether an address and port may be connected to; default: public
  // addresses only (isPublicAddress).
  std::function<bool(std::string_view ip, uint16_t port)> allow;
  // Addresses and ports never connected to, whatever admits them (trusted
  // origins included): checked at the socket of every connection.
  std::function<bool(std::string_view ip, uint16_t port)> refuse;
  // Redirects followed at most; one more fails the request.
  int maxRedirects = 10;

  // Adds the origin of a configured URL to trustedOrigins.
  OutboundPolicy& trust(std::string_view configuredURL);
};

// The refusal's text, the same on the first URL and on a redirect hop.
inline constexpr std::string_view kBlockedText = "access to private/local networks is blocked";

// The payload of a refusal (Error::typed), found with platform::as.
struct BlockedAddress {};
// The payload of a host name the resolver could not turn into addresses;
// message is the resolver's own text ("lookup x: no such host").
struct LookupFailed {
  std::string message;
};

// Whether the address text lies in a range that is not a public unicast
// address: every block the IANA special-purpose registries mark not
// globally reachable (private use, loopback, link local, shared, "this
// network", documentation, benchmarking, reserved, unique local, discard,
// ...), except the reachable anycast and service blocks inside them, plus
// IPv4 multicast and every IPv6 address outside 2000::/3 (multicast,
// ::/96, fec0::/10 and the unassigned space). The translation prefixes count as the
// IPv4 address they carry: IPv4-mapped ::ffff:0:0/96 and NAT64
// 64:ff9b::/96 in their last 32 bits, 6to4 2002::/16 in bits 16 to 47, and
// the local NAT64 64:ff9b:1::/48 in every place a site may put it. The
// numeric spellings the C library reads as IPv4 ("2130706433",
// "0x7f000001", "0177.0.0.1", "127.1") count as theirs. Text that is no
// address is not blocked here.
bool isPrivateIP(std::string_view ip);

// Whether the URL must be refused without looking anything up: it does not
// parse, has no host (a bare domain has none), its host is a blocked
// address in any spelling, or the host is "localhost" /
// "localhost.localdomain" (any case, a final dot allowed).
bool isPrivateURL(std::string_view url);

// "scheme://host:port" of an http or https URL, lower-cased, with the
// scheme's port when none is written ("http://a.test:80"); empty for any
// other URL.
std::string originOf(std::string_view url);

// Whether the URL's host and port are one of hosts (an operator's list): an
// entry is a host name or address literal (an IPv6 one with or without
// brackets), compared without case, on any port, or with one ("host:port",
// "[v6]:port") on that port alone (the scheme's when the URL names none).
// An entry that does not read so matches nothing; http and https only.
bool isListedHost(const std::vector<std::string>& hosts, std::string_view url);

// Where this server listens: the configured host, and its port (0: one the
// system picked, so any).
struct Listener {
  std::string host;
  uint16_t port = 0;
};

// Whether a connection to ip:port reaches the listener, whatever its host:
// the port is its port, and ip is an address of this machine (loopback,
// "this host" 0.0.0.0/8 and ::, any interface's, or the listener's host),
// an IPv4 one in its IPv6-mapped spelling too. A wildcard listener is
// reached at every one of them.
bool reachesListener(const Listener& listener, std::string_view ip, uint16_t port);

// How one URL may be reached.
struct Admission {
  bool trusted = false;             // a trusted origin: no address checks
  std::optional<ResolveEntry> pin;  // the checked address its host name connects to
};

// Checks one URL against the policy, in this order: an address literal
// policy.refuse names is refused (BlockedAddress); a trusted origin passes;
// isPrivateURL refuses; a scheme other than http or https fails; an address
// literal must pass policy.allow; a host name takes the address `fixed`
// gives it for its port, else every address the resolver gives must pass
// policy.allow and not be refused (LookupFailed when it gives none), and
// the first becomes the pin. What a trusted name connects to is refused at
// the socket (client.cpp).
Result<Admission> admitURL(const OutboundPolicy& policy, std::string_view url,
                           const std::vector<ResolveEntry>& fixed = {});

// policy.allow's default: public addresses (isPrivateIP false), nothing
// that is not an address.
bool isPublicAddress(std::string_view ip, uint16_t port);

}  // namespace orbilune::platform::httpclient
