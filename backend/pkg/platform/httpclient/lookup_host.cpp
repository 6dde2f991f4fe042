/*
 * Turns a host name into address text through getaddrinfo, keeping distinct IPv4 and IPv6 entries;
 * a resolver failure or an empty outcome becomes an error, so a successful result holds at least
 * one address.
 */
#include "pkg/platform/httpclient/lookup_host.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <memory>

namespace orbilune::platform::httpclient {

namespace {

struct AddrinfoDeleter {
  void operator()(addrinfo* a) const { ::freeaddrinfo(a); }
};

}  // namespace

Result<std::vector<std::string>> lookupHost(std::string_view host) {
  // getaddrinfo needs a terminated string, which a string_view does not promise.
  const std::string name(host);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type the resolver may list an address once per type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (const int rc = ::getaddrinfo(name.c_str(), nullptr, &hints, &found); rc != 0) {
    const std::string reason = rc == EAI_NONAME ? "no such host" : ::gai_strerror(rc);
    return fail("lookup " + name + ": " + reason);
  }
  std::unique_ptr<addrinfo, AddrinfoDeleter> list(found);
  std::vector<std::string> out;
  for (const addrinfo* a = list.get(); a != nullptr; a = a->ai_next) {
    char text[INET6_ADDRSTRLEN] = {};
    if (a->ai_family == AF_INET) {
      ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr, text, sizeof text);
    } else if (a->ai_family == AF_INET6) {
      ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(a->ai_addr)->sin6_addr, text, sizeof text);
    } else {
      continue;
    }
    // Appending keeps the resolver's order, which matters because admitURL pins the first address.
    if (std::find(out.begin(), out.end(), text) == out.end()) out.emplace_back(text);
  }
  // Reached when the list held only other address families.
  if (out.empty()) return fail("lookup " + name + ": no such host");
  return out;
}

}  // namespace orbilune::platform::httpclient
