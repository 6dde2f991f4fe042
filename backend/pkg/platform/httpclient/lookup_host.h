#pragma once
// Host names to addresses through the system's resolver, for callers that
// check every address of a host before they connect to it.

#include <string>
#include <string_view>
#include <vector>

#include "pkg/platform/error.h"

namespace orbilune::platform::httpclient {

// Every IPv4 and IPv6 address of host, in the resolver's order and without
// repeats, as text ("10.0.0.1", "::1"). An address literal gives itself.
// Fails with "lookup <host>: <reason>" when the name has none.
Result<std::vector<std::string>> lookupHost(std::string_view host);

}  // namespace orbilune::platform::httpclient
