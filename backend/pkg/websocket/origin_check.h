#pragma once
// What the hub's opening handshake accepts: the Origin and the Upgrade header.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbilune::websocket {

class OriginCheck {
 public:
  // server.allowed_origins as configured.
  explicit OriginCheck(std::vector<std::string> allowed);

  // The HTTP routes' rule (platform::admitsOrigin): no Origin passes (the
  // desktop app sends none), a page of this machine passes, and so does an
  // origin listed byte for byte or any origin when "*" is listed. Any other
  // web page could otherwise join rooms and read their history.
  bool allows(std::optional<std::string_view> origin) const;

 private:
  std::vector<std::string> allowed_;
};

// Whether an Upgrade header asks for the WebSocket protocol: its token is
// "websocket" in any case.
bool asksForWebSocket(std::string_view upgrade);

}  // namespace orbilune::websocket
