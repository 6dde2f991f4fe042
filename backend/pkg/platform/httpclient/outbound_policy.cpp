#include "pkg/platform/httpclient/outbound_policy.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <boost/url/ipv4_address.hpp>
#include <boost/url/ipv6_address.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include <algorithm>
#include <array>
#include <cctype>

#include "pkg/platform/httpclient/lookup_host.h"
#include "pkg/platform/text.h"

namespace orbilune::platform::httpclient {

namespace {

namespace urls = boost::urls;

struct Range {
  std::array<uint8_t, 16> base;
  int bits;
};

constexpr Range v4(uint8_t a, uint8_t b, int bits) { return {{a, b}, bits}; }

constexpr std::array kV4Ranges = {v4(0, 0, 8),      v4(10, 0, 8),    v4(100, 64, 10), v4(127, 0, 8),
                                  v4(169, 254, 16), v4(172, 16, 12), v4(192, 0, 24),  v4(192, 168, 16),
                                  v4(198, 18, 15),  v4(224, 0, 4),   v4(240, 0, 4)};
constexpr std::array kV6Ranges = {
    Range{{}, 96},  // ::, ::1 and the IPv4-compatible ::a.b.c.d
    Range{{0xfc}, 7},
    Range{{0xfe, 0x80}, 10},
    Range{{0xfe, 0xc0}, 10},
    Range{{0xff}, 8},
};

bool inRange(const uint8_t* addr, const Range& r) {
  for (int i = 0; i < r.bits; ++i) {
    const int byte = i / 8;
    const int mask = 0x80 >> (i % 8);
    if ((addr[byte] & mask) != (r.base[byte] & mask)) return false;
  }
  return true;
}

bool v4Blocked(const std::array<uint8_t, 4>& a) {
  return std::any_of(kV4Ranges.begin(), kV4Ranges.end(), [&](const Range& r) { return inRange(a.data(), r); });
}

bool v6Blocked(const urls::ipv6_address& ip) {
  const auto bytes = ip.to_bytes();
  if (ip.is_v4_mapped()) return v4Blocked({bytes[12], bytes[13], bytes[14], bytes[15]});
  return std::any_of(kV6Ranges.begin(), kV6Ranges.end(), [&](const Range& r) { return inRange(bytes.data(), r); });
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
  const auto parsed = urls::parse_uri(url);
  if (!parsed || !isHttp(*parsed) || !parsed->has_authority()) return {};
  const urls::url_view& u = *parsed;
  std::string host;
  switch (u.host_type()) {
    case urls::host_type::ipv4: host = u.host_ipv4_address().to_string(); break;
    case urls::host_type::ipv6: host = "[" + u.host_ipv6_address().to_string() + "]"; break;
    case urls::host_type::name: host = lowered(u.host_name()); break;
    default: return {};
  }
  if (host.empty()) return {};
  return lowered(std::string(u.scheme())) + "://" + host + ":" + std::to_string(portOf(u));
}

OutboundPolicy& OutboundPolicy::trust(std::string_view configuredURL) {
  if (std::string origin = originOf(configuredURL); !origin.empty()) trustedOrigins.push_back(std::move(origin));
  return *this;
}

Result<Admission> admitURL(const OutboundPolicy& policy, std::string_view url, const std::vector<ResolveEntry>& fixed) {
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
    if (!allow(ip, port)) return fail(blocked());
  }
  return Admission{.pin = ResolveEntry{host, port, addresses.front()}};
}

}  // namespace orbilune::platform::httpclient
