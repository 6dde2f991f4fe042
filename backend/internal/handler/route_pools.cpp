#include "internal/handler/route_pools.h"

#include <string>

#include "internal/handler/answer.h"
#include "pkg/platform/http/ctx.h"

namespace orbilune::handler {

platform::Error serverBusy() { return refuse(503, "server busy, try again"); }

platform::Error busy(platform::http::Ctx& c) {
  c.setHeader("Retry-After", kBusyRetryAfterSeconds);
  return serverBusy();
}

std::vector<platform::http::PoolOptions> routePools() {
  // No queue on the outbound pool: a request that would wait behind calls
  // that may never end is better told at once.
  return {{.name = std::string(kOutboundPool),
           .threads = kOutboundPoolThreads,
           .waiting = 0,
           .busy = serverBusy(),
           .retryAfter = std::string(kBusyRetryAfterSeconds)},
          {.name = std::string(kAccountPool),
           .threads = kAccountPoolThreads,
           .waiting = kAccountPoolWaiting,
           .busy = serverBusy(),
           .retryAfter = std::string(kBusyRetryAfterSeconds)}};
}

}  // namespace orbilune::handler
