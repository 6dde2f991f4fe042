/*
 * Puts each Origin to the platform's shared rule together with the configured list, while the
 * Upgrade test keeps no state and ignores ASCII case.
 */
#include "pkg/websocket/origin_check.h"

#include <utility>

#include "pkg/platform/host.h"
#include "pkg/platform/text.h"

namespace orbilune::websocket {

OriginCheck::OriginCheck(std::vector<std::string> allowed) : allowed_(std::move(allowed)) {}

bool OriginCheck::allows(std::optional<std::string_view> origin) const {
  return platform::admitsOrigin(origin, allowed_);
}

bool asksForWebSocket(std::string_view upgrade) {
  return platform::equalFoldAscii(upgrade, "websocket");
}

}  // namespace orbilune::websocket
