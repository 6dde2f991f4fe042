#pragma once
// Host names as HTTP carries them: the form of a Host header, the host part
// of a header or URL, and the one test of which hosts and origins name this
// machine.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbilune::platform {

// "host[:port]" as a Host header gives it: a registered name or an IPv4
// address, or an IPv6 address in brackets, then optionally ':' and digits.
bool isHostPort(std::string_view hostPort);

// The host of "host[:port]": all before the first ':', or for IPv6 the
// bracketed address with its brackets ("[::1]:80" gives "[::1]").
std::string_view hostOfHostPort(std::string_view hostPort);

// A host without the brackets of an IPv6 literal ("[::1]" gives "::1");
// any other host as it is.
std::string_view unbracketedHost(std::string_view host);

// The host of a URL for display: after "://" when there is one, up to the
// first of ":/?#". No brackets are read, so an IPv6 literal gives "[".
std::string_view hostOfUrl(std::string_view url);

// The authority of "scheme://authority[/?#...]" without its user info
// ("http://u@h:1/x" gives "h:1"); empty when the text has no "://".
std::string_view authorityOfUrl(std::string_view url);

// True for "localhost" (any case, with or without a trailing dot), an IPv4
// address in 127.0.0.0/8 as a dotted quad, and in brackets ::1 or an
// IPv4-mapped 127.x.y.z, each with or without ":port". Nothing else.
bool isLoopbackHost(std::string_view hostPort);

// "http://" or "https://" and a loopback host as above, with nothing after it.
bool isLoopbackOrigin(std::string_view origin);

// The Origin rule of every route and of the WebSocket handshake alike: no
// Origin passes (the desktop app sends none); one that is present passes
// when it is a loopback origin as above, or equals an entry of allowed
// (server.allowed_origins) byte for byte, or allowed holds "*".
bool admitsOrigin(std::optional<std::string_view> origin, const std::vector<std::string>& allowed);

// server.host as configured, where an IPv6 address may also stand bare ("::1").
bool isLoopbackListenHost(std::string_view host);

// The network a peer address is counted as: an IPv4 address as it is, an
// IPv4-mapped IPv6 address as its IPv4 address, any other IPv6 address as
// its /64 ("2001:db8:1:2::/64"), since one host is routinely handed a whole
// /64. Text that is no address comes back as it is.
std::string peerNetwork(std::string_view address);

}  // namespace orbilune::platform
