#pragma once
// The worker pools of the routes that must not share the server's pool:
// routes that wait on an outside party (a model, a feed, a market, an
// agent) run on a bounded pool of their own, so however many of them hang,
// the rest of the API keeps answering; sign-in and sign-up spend a bcrypt
// run each and queue on theirs. Past a bound the answer is 503
// {"error":"server busy, try again"} with Retry-After: 5.

#include <cstddef>
#include <string_view>
#include <vector>

#include "pkg/platform/error.h"
#include "pkg/platform/http/router.h"
#include "pkg/platform/http/server.h"

namespace orbilune::handler {

inline constexpr std::string_view kOutboundPool = "outbound";
inline constexpr std::size_t kOutboundPoolThreads = 32;
inline constexpr std::string_view kAccountPool = "accounts";
inline constexpr std::size_t kAccountPoolThreads = 4;
inline constexpr std::size_t kAccountPoolWaiting = 1024;
inline constexpr std::string_view kBusyRetryAfterSeconds = "5";

// The pools for ServerOptions::pools.
std::vector<platform::http::PoolOptions> routePools();

// The busy refusal; the caller sets Retry-After (busy(c) does both).
platform::Error serverBusy();
platform::Error busy(platform::http::Ctx& c);

// The route waits on an outside party: it runs on the outbound pool.
inline platform::http::Route& callsOutward(platform::http::Route& route) { return route.runOn(kOutboundPool); }
// Sign-in and sign-up.
inline platform::http::Route& onAccountPool(platform::http::Route& route) { return route.runOn(kAccountPool); }

}  // namespace orbilune::handler
