/*
 * Parses host text from headers, URLs and configuration, decides whether it names this machine,
 * and maps a peer address to the network it counts under. splitHostPort does the cutting for
 * isHostPort and isLoopbackHost: the first then checks the form, the second the port range and the
 * address. admitsOrigin goes through isLoopbackOrigin, which strips the scheme and hands the rest
 * to isLoopbackHost. No name is looked up and no state is kept; returned views point into the
 * caller's text and must not outlive it.
 */
#include "pkg/platform/host.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "pkg/platform/text.h"

namespace orbilune::platform {

namespace {

bool isDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isPort(std::string_view p) {
  // Five digits at most keep v at or below 99999, so the sum cannot overflow; "65535" passes,
  // "65536" fails the range test and "000080" is too long.
  if (!isDigits(p) || p.size() > 5) return false;
  unsigned v = 0;
  for (char c : p) v = v * 10 + static_cast<unsigned>(c - '0');
  return v <= 65535;
}

// A registered name's characters: unreserved, percent-encoded and sub-delims.
bool isNameChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-._~%!$&'()*+,;=").find(c) != std::string_view::npos;
}

bool parseIPv6(std::string_view text, in6_addr& out) {
  // inet_pton needs a terminated string, which a view is not, so the text is copied; the length
  // test bounds that copy.
  if (text.empty() || text.size() >= INET6_ADDRSTRLEN) return false;
  return inet_pton(AF_INET6, std::string(text).c_str(), &out) == 1;
}

bool isLoopbackIPv4(std::string_view text) {
  in_addr a{};
  if (text.empty() || text.size() >= INET_ADDRSTRLEN) return false;
  // inet_pton takes only the dotted quad, not "127.1" or octal forms.
  if (inet_pton(AF_INET, std::string(text).c_str(), &a) != 1) return false;
  return (ntohl(a.s_addr) >> 24) == 127;
}

bool isLoopbackIPv6(std::string_view text) {
  in6_addr a{};
  if (!parseIPv6(text, a)) return false;
  if (IN6_IS_ADDR_LOOPBACK(&a)) return true;
  return IN6_IS_ADDR_V4MAPPED(&a) && a.s6_addr[12] == 127;
}

bool isLoopbackName(std::string_view name) {
  // One trailing dot is dropped, so "localhost." matches but "localhost.." does not.
  if (!name.empty() && name.back() == '.') name.remove_suffix(1);
  return equalFoldAscii(name, "localhost") || isLoopbackIPv4(name);
}

// Splits "host[:port]" (IPv6 in brackets) into its host, brackets removed,
// and its port text; false when it has neither form.
bool splitHostPort(std::string_view hostPort, std::string_view& host, std::string_view& port, bool& bracketed) {
  port = {};
  bracketed = !hostPort.empty() && hostPort.front() == '[';
  std::string_view rest;
  if (bracketed) {
    const auto close = hostPort.find(']');
    if (close == std::string_view::npos) return false;
    // For "[::1]:80" close is 4, so host is the 3 characters "::1" and rest is ":80".
    host = hostPort.substr(1, close - 1);
    rest = hostPort.substr(close + 1);
  } else {
    const auto colon = hostPort.find(':');
    host = hostPort.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : hostPort.substr(colon);
  }
  // No rest means no port, and port stays empty. A colon with nothing after it fails the digit
  // test below, so "h:" is refused while "h" passes.
  if (rest.empty()) return !host.empty();
  if (rest.front() != ':') return false;
  port = rest.substr(1);
  return !host.empty() && isDigits(port);
}

}  // namespace

bool isHostPort(std::string_view hostPort) {
  std::string_view host, port;
  bool bracketed = false;
  if (!splitHostPort(hostPort, host, port, bracketed)) return false;
  if (bracketed) {
    in6_addr a{};
    return parseIPv6(host, a);
  }
  // The port has been checked for digits but not for range: "h:99999" has the form accepted here,
  // though isLoopbackHost would refuse it.
  return std::all_of(host.begin(), host.end(), isNameChar);
}

std::string_view hostOfHostPort(std::string_view hostPort) {
  if (!hostPort.empty() && hostPort.front() == '[') {
    const auto close = hostPort.find(']');
    // Without a closing bracket there is no host to cut out, so the text comes back whole.
    return close == std::string_view::npos ? hostPort : hostPort.substr(0, close + 1);
  }
  return hostPort.substr(0, hostPort.find(':'));
}

std::string_view unbracketedHost(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
  return host;
}

std::string_view hostOfUrl(std::string_view url) {
  if (const auto scheme = url.find("://"); scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
  return url.substr(0, url.find_first_of(":/?#"));
}

std::string_view authorityOfUrl(std::string_view url) {
  const auto scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  std::string_view rest = url.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  return rest;
}

bool isLoopbackHost(std::string_view hostPort) {
  std::string_view host, port;
  bool bracketed = false;
  if (!splitHostPort(hostPort, host, port, bracketed)) return false;
  if (!port.empty() && !isPort(port)) return false;
  return bracketed ? isLoopbackIPv6(host) : isLoopbackName(host);
}

bool isLoopbackOrigin(std::string_view origin) {
  for (std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
    // The strict size test refuses a scheme with no host after it.
    if (origin.size() > scheme.size() && equalFoldAscii(origin.substr(0, scheme.size()), scheme)) {
      return isLoopbackHost(origin.substr(scheme.size()));
    }
  }
  return false;
}

bool admitsOrigin(std::optional<std::string_view> origin, const std::vector<std::string>& allowed) {
  if (!origin) return true;
  if (isLoopbackOrigin(*origin)) return true;
  return std::any_of(allowed.begin(), allowed.end(),
                     [&](const std::string& entry) { return entry == "*" || entry == *origin; });
}

bool isLoopbackListenHost(std::string_view host) {
  // "host:port" has one colon, so two or more without a bracket mean a bare IPv6 address: "::1"
  // goes this way, "localhost:8080" to isLoopbackHost.
  if (!host.empty() && host.front() != '[' && std::count(host.begin(), host.end(), ':') >= 2) {
    return isLoopbackIPv6(host);
  }
  return isLoopbackHost(host);
}

std::string peerNetwork(std::string_view address) {
  in6_addr a{};
  // A plain IPv4 address also leaves here unchanged, as it does not parse as IPv6.
  if (!parseIPv6(unbracketedHost(address), a)) return std::string(address);
  char text[INET6_ADDRSTRLEN] = {};
  if (IN6_IS_ADDR_V4MAPPED(&a)) {
    in_addr v4{};
    std::memcpy(&v4, &a.s6_addr[12], sizeof v4);
    return inet_ntop(AF_INET, &v4, text, sizeof text) ? std::string(text) : std::string(address);
  }
  // Clearing the low 8 bytes leaves the /64 prefix: 2001:db8:1:2:3:4:5:6 becomes 2001:db8:1:2::.
  std::memset(&a.s6_addr[8], 0, 8);
  if (!inet_ntop(AF_INET6, &a, text, sizeof text)) return std::string(address);
  return std::string(text) + "/64";
}

}  // namespace orbilune::platform
