#include "pkg/platform/httpclient/outbound_policy.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <boost/url/ipv4_address.hpp>
#include <boost/url/ipv6_address.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <memory>

#include "pkg/platform/host.h"
#include "pkg/platform/httpclient/lookup_host.h"
#include "pkg/platform/text.h"
#include "pkg/platform/utf8.h"

namespace orbilune::platform::httpclient {

namespace {

namespace urls = boost::urls;

// How the addresses of a range are judged.
enum class Reach {
  Blocked,     // not globally reachable
  Global,      // a reachable block inside a blocked one
  LastV4,      // carries an IPv4 address in its last 32 bits (::ffff:a.b.c.d, 64:ff9b::a.b.c.d)
  SixToFour,   // 2002:aabb:ccdd::/48 carries aa.bb.cc.dd
  LocalNat64,  // 64:ff9b:1::/48: the site picks where the IPv4 address sits, so every place must hold a public one
};

struct Range {
  std::array<uint8_t, 16> base;
  int bits;
  Reach reach = Reach::Blocked;
};

constexpr Range v4(std::array<uint8_t, 4> a, int bits, Reach reach = Reach::Blocked) {
  return {{a[0], a[1], a[2], a[3]}, bits, reach};
}

// The IANA IPv4 and IPv6 Special-Purpose Address Registries: every block
// they mark not globally reachable, the reachable blocks inside those, and
// the translation prefixes, judged by the IPv4 address they carry. Beyond
// the registries: IPv4 multicast, and every IPv6 address outside the global
// unicast 2000::/3 (the IPv4-compatible ::/96, the old site-local fec0::/10
// and the unassigned space among them). The most specific range holding an
// address decides; an address in none is public.
constexpr std::array kV4Ranges = {
    v4({0, 0, 0, 0}, 8),                     // "this network"
    v4({10, 0, 0, 0}, 8),                    // private use
    v4({100, 64, 0, 0}, 10),                 // shared address space (carrier-grade NAT)
    v4({127, 0, 0, 0}, 8),                   // loopback
    v4({169, 254, 0, 0}, 16),                // link local
    v4({172, 16, 0, 0}, 12),                 // private use
    v4({192, 0, 0, 0}, 24),                  // IETF protocol assignments: /29 continuity, .8 dummy, .170/.171 NAT64 discovery
    v4({192, 0, 0, 9}, 32, Reach::Global),   // PCP anycast
    v4({192, 0, 0, 10}, 32, Reach::Global),  // TURN relay anycast
    v4({192, 0, 2, 0}, 24),                  // documentation (TEST-NET-1)
    v4({192, 88, 99, 0}, 24),                // the deprecated 6to4 relay anycast
    v4({192, 168, 0, 0}, 16),                // private use
    v4({198, 18, 0, 0}, 15),                 // benchmarking
    v4({198, 51, 100, 0}, 24),               // documentation (TEST-NET-2)
    v4({203, 0, 113, 0}, 24),                // documentation (TEST-NET-3)
    v4({224, 0, 0, 0}, 4),                   // multicast
    v4({240, 0, 0, 0}, 4),                   // reserved, and 255.255.255.255 limited broadcast
};
constexpr std::array kV6Ranges = {
    Range{{}, 0},                 // outside the global unicast space
    Range{{0x20}, 3, Reach::Global},
    Range{{}, 96},  // ::, ::1 and the IPv4-compatible ::a.b.c.d
    Range{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff}, 96, Reach::LastV4},  // IPv4-mapped
    Range{{0x00, 0x64, 0xff, 0x9b}, 96, Reach::LastV4},                    // NAT64, well-known prefix
    Range{{0x00, 0x64, 0xff, 0x9b, 0x00, 0x01}, 48, Reach::LocalNat64},    // NAT64, local use
    Range{{0x01, 0x00}, 64},                                               // discard only
    Range{{0x01, 0x00, 0, 0, 0, 0, 0, 0x01}, 64},                          // dummy prefix
    Range{{0x20, 0x01}, 23},  // IETF protocol assignments: TEREDO, benchmarking, ORCHID
    Range{{0x20, 0x01, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01}, 128, Reach::Global},  // PCP anycast
    Range{{0x20, 0x01, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x02}, 128, Reach::Global},  // TURN anycast
    Range{{0x20, 0x01, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x03}, 128, Reach::Global},  // DNS-SD SRP anycast
    Range{{0x20, 0x01, 0x00, 0x03}, 32, Reach::Global},                                        // AMT
    Range{{0x20, 0x01, 0x00, 0x04, 0x01, 0x12}, 48, Reach::Global},                            // AS112-v6
    Range{{0x20, 0x01, 0x00, 0x20}, 28, Reach::Global},                                        // ORCHIDv2
    Range{{0x20, 0x01, 0x00, 0x30}, 28, Reach::Global},                                        // drone remote ID
    Range{{0x20, 0x01, 0x0d, 0xb8}, 32},                // documentation
    Range{{0x20, 0x02}, 16, Reach::SixToFour},          // 6to4
    Range{{0x3f, 0xff}, 20},                            // documentation
    Range{{0x5f, 0x00}, 16},                            // segment routing (SRv6) SIDs
    Range{{0xfc}, 7},                                   // unique local
    Range{{0xfe, 0x80}, 10},                            // link local
    Range{{0xfe, 0xc0}, 10},                            // site local (deprecated)
    Range{{0xff}, 8},                                   // multicast
};

bool inRange(const uint8_t* addr, const Range& r) {
  for (int i = 0; i < r.bits; ++i) {
    const int byte = i / 8;
    const int mask = 0x80 >> (i % 8);
    if ((addr[byte] & mask) != (r.base[byte] & mask)) return false;
  }
  return true;
}

// The most specific range that holds addr, or none.
template <std::size_t N>
const Range* rangeOf(const uint8_t* addr, const std::array<Range, N>& table) {
  const Range* best = nullptr;
  for (const Range& r : table) {
    if (inRange(addr, r) && (!best || r.bits > best->bits)) best = &r;
  }
  return best;
}

bool v4Blocked(const std::array<uint8_t, 4>& a) {
  const Range* r = rangeOf(a.data(), kV4Ranges);
  return r && r->reach == Reach::Blocked;
}

bool v4At(const std::array<uint8_t, 16>& b, std::array<int, 4> at) {
  return v4Blocked({b[at[0]], b[at[1]], b[at[2]], b[at[3]]});
}

bool v6Blocked(const urls::ipv6_address& ip) {
  const auto b = ip.to_bytes();
  const Range* r = rangeOf(b.data(), kV6Ranges);
  if (!r) return false;
  switch (r->reach) {
    case Reach::Blocked: return true;
    case Reach::Global: return false;
    case Reach::LastV4: return v4At(b, {12, 13, 14, 15});
    case Reach::SixToFour: return v4At(b, {2, 3, 4, 5});
    case Reach::LocalNat64:
      // The places of a /48, /56, /64 and /96 translation prefix (byte 8 is never part of it).
      return v4At(b, {6, 7, 9, 10}) || v4At(b, {7, 9, 10, 11}) || v4At(b, {9, 10, 11, 12}) || v4At(b, {12, 13, 14, 15});
  }
  return true;
}

// The IPv4 address of the spellings inet_aton reads (and so the resolver):
// dotted with one to four parts, each decimal, octal (leading 0) or hex
// (0x). None for anything else, names with letters beyond hex included.
std::optional<std::array<uint8_t, 4>> numericIPv4(std::string_view text) {
  if (text.empty() || text.size() > 64) return std::nullopt;
  const bool numeric = std::all_of(text.begin(), text.end(), [](char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) || c == '.' || c == 'x' || c == 'X';
  });
  if (!numeric || !std::isdigit(static_cast<unsigned char>(text.front()))) return std::nullopt;
  in_addr addr{};
  if (::inet_aton(std::string(text).c_str(), &addr) == 0) return std::nullopt;
  const auto* b = reinterpret_cast<const uint8_t*>(&addr.s_addr);
  return std::array<uint8_t, 4>{b[0], b[1], b[2], b[3]};
}

std::string dotted(const std::array<uint8_t, 4>& a) {
  return std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." + std::to_string(a[3]);
}

// nullopt: the text is no address.
std::optional<bool> addressBlocked(std::string_view ip) {
  if (auto a = urls::parse_ipv4_address(ip)) {
    const auto b = a->to_bytes();
    return v4Blocked({b[0], b[1], b[2], b[3]});
  }
  if (auto a = urls::parse_ipv6_address(ip)) return v6Blocked(*a);
  if (auto a = numericIPv4(ip)) return v4Blocked(*a);
  return std::nullopt;
}

bool isHttp(const urls::url_view& u) {
  return u.scheme_id() == urls::scheme::http || u.scheme_id() == urls::scheme::https;
}

uint16_t portOf(const urls::url_view& u) {
  if (u.has_port()) return u.port_number();
  return u.scheme_id() == urls::scheme::https ? 443 : 80;
}

std::string lowered(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

Error blocked() { return Error::typed(BlockedAddress{}, std::string(kBlockedText)); }

// What originOf is made of: the scheme and host lower-cased (an address
// literal in its canonical form, IPv6 without brackets) and the port.
struct Origin {
  std::string scheme;
  std::string host;
  bool v6 = false;
  uint16_t port = 0;
};

std::optional<Origin> originParts(std::string_view url) {
  const auto parsed = urls::parse_uri(url);
  if (!parsed || !isHttp(*parsed) || !parsed->has_authority()) return std::nullopt;
  const urls::url_view& u = *parsed;
  Origin o{.scheme = lowered(std::string(u.scheme())), .host = {}, .v6 = false, .port = portOf(u)};
  switch (u.host_type()) {
    case urls::host_type::ipv4: o.host = u.host_ipv4_address().to_string(); break;
    case urls::host_type::ipv6:
      o.host = u.host_ipv6_address().to_string();
      o.v6 = true;
      break;
    case urls::host_type::name: o.host = lowered(u.host_name()); break;
    default: return std::nullopt;
  }
  if (o.host.empty()) return std::nullopt;
  return o;
}

// An allowed_hosts entry: a host as originParts gives one, and its port (0: any).
struct ListedHost {
  std::string host;
  uint16_t port = 0;
};

std::optional<uint16_t> portNumber(std::string_view digits) {
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (char c : digits) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value == 0 || value > 65535) return std::nullopt;
  return static_cast<uint16_t>(value);
}

// "host", "host:port", "[v6]", "[v6]:port", or a bare IPv6 literal (any port).
std::optional<ListedHost> listedHost(std::string_view entry) {
  const std::string text = lowered(std::string(trimSpace(entry)));
  const std::string_view e = text;
  std::string_view host = e;
  std::optional<std::string_view> port;
  if (e.starts_with('[')) {
    const auto close = e.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = e.substr(1, close - 1);
    const std::string_view rest = e.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      port = rest.substr(1);
    }
  } else if (std::count(e.begin(), e.end(), ':') == 1) {
    const auto colon = e.find(':');
    host = e.substr(0, colon);
    port = e.substr(colon + 1);
  }
  if (host.empty()) return std::nullopt;
  ListedHost out;
  if (port) {
    const auto number = portNumber(*port);
    if (!number) return std::nullopt;
    out.port = *number;
  }
  if (auto v6 = urls::parse_ipv6_address(host)) {
    out.host = v6->to_string();
  } else if (auto v4 = urls::parse_ipv4_address(host)) {
    out.host = v4->to_string();
  } else {
    out.host = std::string(host);
  }
  return out;
}

using Address = std::array<uint8_t, 16>;

// IPv4 in its IPv6-mapped form, so one comparison serves both families.
Address mappedV4(const std::array<uint8_t, 4>& a) {
  return {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, a[0], a[1], a[2], a[3]};
}

std::optional<Address> addressBytes(std::string_view ip) {
  if (auto a = urls::parse_ipv4_address(ip)) return mappedV4(a->to_bytes());
  if (auto a = urls::parse_ipv6_address(ip)) return a->to_bytes();
  if (auto a = numericIPv4(ip)) return mappedV4(*a);
  return std::nullopt;
}

// Loopback and "this host" in either family: 127.0.0.0/8 and 0.0.0.0/8
// (a connection to 0.0.0.0 reaches this machine), mapped or not, and the
// IPv4-compatible ::/96 with :: and ::1 in it.
bool isLocalRange(const Address& a) {
  const bool zeros = std::all_of(a.begin(), a.begin() + 10, [](uint8_t b) { return b == 0; });
  if (!zeros) return false;
  if (a[10] == 0 && a[11] == 0) return true;
  return a[10] == 0xff && a[11] == 0xff && (a[12] == 127 || a[12] == 0);
}

bool isInterfaceAddress(const Address& a) {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return false;
  const std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> held(list, &::freeifaddrs);
  for (const ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr) continue;
    if (i->ifa_addr->sa_family == AF_INET) {
      std::array<uint8_t, 4> v4{};
      std::memcpy(v4.data(), &reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr, v4.size());
      if (mappedV4(v4) == a) return true;
    } else if (i->ifa_addr->sa_family == AF_INET6) {
      Address v6{};
      std::memcpy(v6.data(), &reinterpret_cast<const sockaddr_in6*>(i->ifa_addr)->sin6_addr, v6.size());
      if (v6 == a) return true;
    }
  }
  return false;
}

}  // namespace

bool isPrivateIP(std::string_view ip) { return addressBlocked(ip).value_or(false); }

bool isPublicAddress(std::string_view ip, uint16_t) {
  const auto b = addressBlocked(ip);
  return b && !*b;
}

bool isPrivateURL(std::string_view url) {
  const auto parsed = urls::parse_uri_reference(url);
  if (!parsed || !parsed->has_authority()) return true;
  const urls::url_view& u = *parsed;
  switch (u.host_type()) {
    case urls::host_type::ipv4: {
      const auto b = u.host_ipv4_address().to_bytes();
      return v4Blocked({b[0], b[1], b[2], b[3]});
    }
    case urls::host_type::ipv6:
      return v6Blocked(u.host_ipv6_address());
    case urls::host_type::name: {
      std::string host = u.host_name();
      if (host.ends_with('.')) host.pop_back();
      if (auto numeric = numericIPv4(host)) return v4Blocked(*numeric);
      return host.empty() || equalFoldAscii(host, "localhost") || equalFoldAscii(host, "localhost.localdomain");
    }
    default:
      return true;  // no host, or a future address form
  }
}

std::string originOf(std::string_view url) {
  const auto o = originParts(url);
  if (!o) return {};
  return o->scheme + "://" + (o->v6 ? "[" + o->host + "]" : o->host) + ":" + std::to_string(o->port);
}

bool isListedHost(const std::vector<std::string>& hosts, std::string_view url) {
  const auto target = originParts(url);
  if (!target) return false;
  return std::any_of(hosts.begin(), hosts.end(), [&target](const std::string& entry) {
    const auto listed = listedHost(entry);
    return listed && listed->host == target->host && (listed->port == 0 || listed->port == target->port);
  });
}

bool reachesListener(const Listener& listener, std::string_view ip, uint16_t port) {
  if (listener.port != 0 && port != listener.port) return false;
  const auto address = addressBytes(ip);
  if (!address) return false;
  if (isLocalRange(*address)) return true;
  if (const auto own = addressBytes(unbracketedHost(listener.host)); own && *own == *address) return true;
  return isInterfaceAddress(*address);
}

OutboundPolicy& OutboundPolicy::trust(std::string_view configuredURL) {
  if (std::string origin = originOf(configuredURL); !origin.empty()) trustedOrigins.push_back(std::move(origin));
  return *this;
}

Result<Admission> admitURL(const OutboundPolicy& policy, std::string_view url, const std::vector<ResolveEntry>& fixed) {
  const auto refused = [&policy](std::string_view ip, uint16_t port) { return policy.refuse && policy.refuse(ip, port); };
  if (const auto o = originParts(url); o && addressBytes(o->host) && refused(o->host, o->port)) return fail(blocked());
  if (const std::string origin = originOf(url);
      !origin.empty() && std::find(policy.trustedOrigins.begin(), policy.trustedOrigins.end(), origin) !=
                             policy.trustedOrigins.end()) {
    return Admission{.trusted = true};
  }
  if (isPrivateURL(url)) return fail(blocked());
  const urls::url_view u = *urls::parse_uri_reference(url);
  if (!isHttp(u)) return fail("unsupported protocol scheme \"" + std::string(u.scheme()) + "\"");

  const auto allow = policy.allow ? policy.allow : isPublicAddress;
  const uint16_t port = portOf(u);
  if (u.host_type() == urls::host_type::ipv4 || u.host_type() == urls::host_type::ipv6) {
    const std::string ip = u.host_type() == urls::host_type::ipv4 ? u.host_ipv4_address().to_string()
                                                                   : u.host_ipv6_address().to_string();
    if (!allow(ip, port)) return fail(blocked());
    return Admission{};
  }

  // A name: every address must pass, and the connection goes to the first
  // of them, since a second lookup could answer differently.
  const std::string host = u.host_name();
  std::vector<std::string> addresses;
  if (auto numeric = numericIPv4(host)) {
    addresses.push_back(dotted(*numeric));
  } else if (auto it = std::find_if(fixed.begin(), fixed.end(),
                                    [&](const ResolveEntry& e) { return e.port == port && equalFoldAscii(e.host, host); });
             it != fixed.end()) {
    addresses.push_back(it->address);
  } else {
    auto found = policy.resolve ? policy.resolve(host) : lookupHost(host);
    if (!found) return fail(Error::typed(LookupFailed{found.error().message()}, found.error().message(), found.error()));
    addresses = std::move(*found);
  }
  if (addresses.empty()) return fail(Error::typed(LookupFailed{"lookup " + host + ": no such host"}, "lookup " + host + ": no such host"));
  for (const std::string& ip : addresses) {
    if (!allow(ip, port) || refused(ip, port)) return fail(blocked());
  }
  return Admission{.pin = ResolveEntry{host, port, addresses.front()}};
}

}  // namespace orbilune::platform::httpclient
